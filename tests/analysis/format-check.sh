#!/usr/bin/env bash
# The project's C and C++ sources against .clang-format (clang-format 14): fails listing every
# file that the formatter would change. With --fix it formats them in place instead.
#   tests/analysis/format-check.sh SOURCE_DIR [--fix]
set -euo pipefail
source_dir=$(cd "${1:?usage: format-check.sh SOURCE_DIR [--fix]}" && pwd)
mode=${2:-check}
formatter=${TRELWIN_CLANG_FORMAT:-clang-format-14}
command -v "$formatter" >/dev/null || { echo "format-check: $formatter is not installed" >&2; exit 2; }
[ -f "$source_dir/.clang-format" ] || { echo "format-check: no $source_dir/.clang-format" >&2; exit 2; }

# The sources: every .c, .cpp and .h outside build folders, the Git folder and the fuzz inputs.
sources() {
  (cd "$source_dir" && find . \( -name '.git' -o -name 'build*' -o -path './fuzz/corpus' -o -path './fuzz/findings' \) \
      -prune -o -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
}

if [ "$mode" = --fix ]; then
  sources | (cd "$source_dir" && xargs -0 -r -n 32 -P "$(nproc)" "$formatter" -i --style=file)
  exit 0
fi
[ "$mode" = check ] || { echo "usage: format-check.sh SOURCE_DIR [--fix]" >&2; exit 2; }

# Each file is compared with what the formatter makes of it; the names of those that differ.
differing=$(sources | (cd "$source_dir" && xargs -0 -r -n 1 -P "$(nproc)" sh -c \
  '"$0" --style=file "$1" | cmp -s - "$1" || printf "%s\n" "${1#./}"' "$formatter") | sort)
checked=$(sources | tr -cd '\0' | wc -c)
if [ -n "$differing" ]; then
  echo "format-check: $(printf '%s\n' "$differing" | wc -l) of $checked files differ from .clang-format" \
       "(tests/analysis/format-check.sh SOURCE_DIR --fix formats them):"
  printf '%s\n' "$differing" | sed 's/^/  /'
  exit 1
fi
echo "format-check: $checked files as .clang-format has them"
