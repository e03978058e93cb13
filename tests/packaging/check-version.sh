#!/usr/bin/env bash
# One version everywhere: the project version the build recorded, the name of the zip that
# ./run package makes, TRELWINFAX32_VERSION in the installed header, and what the tools say
# for --version and atop --help. (The version resources: package_version_tests.)
#   check-version.sh <build dir>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "$1" && pwd)
wine_run=$here/../support/wine-run
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
status=0
agree() {  # <what> <its version>
  if [ "$2" != "$version" ]; then
    echo "$1 says \"$2\", the project is $version"
    status=1
  fi
}
scratch=$build/version-check
zip_file=$("$here/../../packaging/make-package.sh" "$build" "$scratch/stage")
agree "the zip's name" "$(basename "$zip_file" .zip | sed 's/^trelwinfax32-//')"
[ -f "$zip_file" ] || { echo "no zip at $zip_file"; status=1; }
agree "TRELWINFAX32_VERSION" \
  "$(sed -n 's/^#define TRELWINFAX32_VERSION "\(.*\)"$/\1/p' "$scratch/stage/include/trelwinfax32_version.h")"
for tool in faxbulk dbgcapture; do
  exe=$scratch/stage/bin/$tool.exe
  agree "$tool --version" "$("$wine_run" "$exe" --version | tr -d '\r' | sed -n "s/^$tool //p")"
  agree "the first line of $tool --help" "$("$wine_run" "$exe" --help | tr -d '\r' | head -1 | sed -n "s/^$tool //p")"
done
rm -rf "$scratch"
[ $status -eq 0 ] && echo "version $version everywhere"
exit $status
