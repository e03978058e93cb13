#!/usr/bin/env bash
# Installs the build into a scratch folder and checks the tree a Windows developer gets:
# every listed file, and import libraries that name the six functions and the device library's one.
#   check-install.sh <build dir> <llvm-nm>
set -euo pipefail
build=$1
nm=$2
stage=$build/install-check
rm -rf "$stage"
cmake --install "$build" --prefix "$stage" >/dev/null
status=0
for file in bin/trelwinfax32.dll bin/trelwin32.dll bin/faxbulk.exe bin/dbgcapture.exe \
            lib/libtrelwinfax32.dll.a lib/trelwinfax32.lib \
            lib/libtrelwin32.dll.a lib/trelwin32.lib \
            lib/cmake/trelwinfax32/trelwinfax32Config.cmake lib/cmake/trelwinfax32/trelwinfax32ConfigVersion.cmake \
            lib/pkgconfig/trelwinfax32.pc lib/pkgconfig/trelwin32.pc \
            include/trelwinfax32.h include/trelwinfax32_version.h include/kavrel/Kavrel.h \
            include/orvik/ExtMonitor.h include/orvik/ExtMonitor.idl \
            share/trelwinfax32/example-monitor/ExampleMonitor.cpp share/trelwinfax32/example-monitor/Registration.cpp \
            share/trelwinfax32/example-monitor/example_monitor.def share/trelwinfax32/example-monitor/example_monitor.dll \
            share/trelwinfax32/trace-faxapp.reg share/trelwinfax32/logging-off-faxapp.reg \
            symbols/trelwinfax32.dll.debug README.md LICENSE CHANGELOG.md; do
  if [ ! -f "$stage/$file" ]; then
    echo "missing: $file"
    status=1
  fi
done
for lib in lib/trelwinfax32.lib lib/libtrelwinfax32.dll.a; do
  symbols=$("$nm" "$stage/$lib" 2>/dev/null || true)
  for fn in OpenBulk WriteBulk BytesAvailable ReadBulk FlushBulk CloseBulk; do
    if ! grep -q " __imp__$fn\$" <<<"$symbols"; then
      echo "$lib does not import $fn"
      status=1
    fi
  done
done
for lib in lib/trelwin32.lib lib/libtrelwin32.dll.a; do
  grep -q " __imp__CreateAddressFromPortName\$" <<<"$("$nm" "$stage/$lib" 2>/dev/null || true)" ||
    { echo "$lib does not import CreateAddressFromPortName"; status=1; }
done
rm -rf "$stage"
[ $status -eq 0 ] && echo "install tree complete"
exit $status
