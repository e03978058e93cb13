#!/usr/bin/env bash
# Installs the build into a scratch folder and checks the tree a Windows developer gets:
# every listed file, and import libraries that name the six functions.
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
            include/trelwinfax32.h include/trelwinfax32_version.h include/kavrel/Kavrel.h \
            share/trelwinfax32/trace-faxapp.reg share/trelwinfax32/logging-off-faxapp.reg; do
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
rm -rf "$stage"
[ $status -eq 0 ] && echo "install tree complete"
exit $status
