#!/usr/bin/env bash
# Installs a build into a stage folder and zips it as trelwinfax32-VERSION.zip beside it;
# the version is the project's (CMakeLists.txt), as the build recorded it.
#   make-package.sh <build dir> [<stage dir>]      prints the zip's path
set -euo pipefail
build=$1
stage=${2:-$build/stage}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
if [ -z "$version" ]; then
  echo "make-package: no project version in $build/CMakeCache.txt (configure first)" >&2
  exit 1
fi
zip_file=$(dirname "$stage")/trelwinfax32-$version.zip
rm -rf "$stage" "$zip_file"
cmake --install "$build" --prefix "$stage" >/dev/null
(cd "$stage" && zip -qr "$zip_file" .)
echo "$zip_file"
