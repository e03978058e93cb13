#!/usr/bin/env bash
# Programs of users built from the installed tree alone, each run under Wine beside the
# installed DLLs: with the CMake package (MinGW toolchain), with pkg-config (MinGW), and a
# Microsoft-ABI program (CMake package again) linked through the device library's MSVC import
# library.
#   check-consumers.sh <build dir> <source dir>
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
consumers=$source/tests/packaging/consumers
wine_run=$source/tests/support/wine-run
scratch=$build/consumers-check
stage=$scratch/stage
status=0
fail() { echo "$1"; status=1; }

rm -rf "$scratch"
cmake --install "$build" --prefix "$stage" >/dev/null

# run <program> <expected line>: the program runs from the tree's bin folder, beside the DLLs.
run() {
  local exe=$stage/bin/$(basename "$1") output
  cp "$1" "$exe"
  if output=$("$wine_run" "$exe" 2>&1 | tr -d '\r'); then
    grep -qF -- "$2" <<<"$output" || fail "$(basename "$1") said: $output"
  else
    fail "$(basename "$1") failed: $output"
  fi
  echo "$output" >>"$scratch/transcript"; rm -f "$exe"
}
version=$(sed -n 's/^#define TRELWINFAX32_VERSION "\(.*\)"$/\1/p' "$stage/include/trelwinfax32_version.h")

# 1. The CMake package.
if cmake -S "$consumers" -B "$scratch/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
         -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-i686.cmake" -DCMAKE_PREFIX_PATH="$stage" \
         >"$scratch/cmake.log" 2>&1 &&
   cmake --build "$scratch/cmake" >>"$scratch/cmake.log" 2>&1; then
  run "$scratch/cmake/bulk_consumer.exe" "bulk consumer $version: loop echo ok"
  run "$scratch/cmake/device_consumer.exe" "device consumer (GCC): loop address ok, unknown name refused"
else
  fail "the CMake consumer did not build:"; cat "$scratch/cmake.log"
fi

# 2. pkg-config, with only the tree's .pc files in sight.
mkdir -p "$scratch/pkg-config"
pc() { PKG_CONFIG_LIBDIR=$stage/lib/pkgconfig PKG_CONFIG_PATH= pkg-config "$@"; }
[ "$(pc --modversion trelwinfax32)" = "$version" ] || fail "pkg-config gives version $(pc --modversion trelwinfax32)"
# A cross setup that names the tree as sysroot gets the same paths (the files are relocatable).
[ "$(PKG_CONFIG_SYSROOT_DIR=$stage pc --cflags --libs trelwinfax32)" = "$(pc --cflags --libs trelwinfax32)" ] ||
  fail "pkg-config with the tree as sysroot gives $(PKG_CONFIG_SYSROOT_DIR=$stage pc --cflags --libs trelwinfax32)"
if i686-w64-mingw32-gcc-posix -Wall -Werror "$consumers/BulkConsumer.c" $(pc --cflags --libs trelwinfax32) \
       -o "$scratch/pkg-config/bulk_consumer_pc.exe" &&
   i686-w64-mingw32-g++-posix -Wall -Werror "$consumers/DeviceConsumerGnu.cpp" $(pc --cflags --libs trelwin32) \
       -static -o "$scratch/pkg-config/device_consumer_pc.exe"; then
  run "$scratch/pkg-config/bulk_consumer_pc.exe" "bulk consumer $version: loop echo ok"
  run "$scratch/pkg-config/device_consumer_pc.exe" "device consumer (GCC): loop address ok, unknown name refused"
else
  fail "the pkg-config consumers did not build"
fi

# 3. The CMake package from the Microsoft ABI (clang, lld-link): the device library's
#    trelwin32.lib (kernel32's import library from the build: there is no SDK here).
if cmake -S "$consumers/msvc" -B "$scratch/msvc" -G Ninja -DCMAKE_BUILD_TYPE=Release \
         -DCMAKE_TOOLCHAIN_FILE="$consumers/msvc/clang-msvc-i686.cmake" -DCMAKE_PREFIX_PATH="$stage" \
         -DKERNEL32_LIB="$build/msvc-imports/kernel32.lib" >"$scratch/msvc.log" 2>&1 &&
   cmake --build "$scratch/msvc" -v >>"$scratch/msvc.log" 2>&1; then
  grep -q "$stage/lib/trelwin32.lib" "$scratch/msvc.log" || fail "the MSVC consumer did not link lib/trelwin32.lib"
  run "$scratch/msvc/device_consumer_msvc.exe" "device consumer (MSVC ABI): loop echo ok"
else
  fail "the Microsoft-ABI consumer did not build:"; cat "$scratch/msvc.log"
fi

# 4. The header from the source tree: include/ alone (the six functions), and include/ with the
#    build's include folder, which holds the version header the build made.
mkdir -p "$scratch/source-tree"
cat >"$scratch/source-tree/app.c" <<'APP'
#include <trelwinfax32.h>
int main(void) {
    TrelCount length = 1;
    int ok = OpenBulk("loop") && WriteBulk("A", &length) && BytesAvailable() >= 0;
    CloseBulk();
    return ok ? 0 : 1;
}
APP
i686-w64-mingw32-gcc-posix -Wall -Werror -I "$source/include" -c "$scratch/source-tree/app.c" \
    -o "$scratch/source-tree/alone.o" || fail "the header does not compile from the source tree's include/ alone"
printf '#include <trelwinfax32.h>\nconst char* version = TRELWINFAX32_VERSION;\n' >"$scratch/source-tree/version.c"
i686-w64-mingw32-gcc-posix -Wall -Werror -I "$source/include" -I "$build/include" -c "$scratch/source-tree/version.c" \
    -o "$scratch/source-tree/version.o" || fail "the header does not give the version from include/ after a build"
clang --target=i686-pc-windows-msvc -fsyntax-only -Werror -I "$source/include" "$scratch/source-tree/app.c" ||
  fail "the header does not compile for a Microsoft compiler's user from include/ alone"

cat "$scratch/transcript" 2>/dev/null || true
rm -rf "$scratch"
[ $status -eq 0 ] && echo "consumers built from the installed tree and ran: CMake package, pkg-config, MSVC ABI; the header compiles from include/"
exit $status
