#!/usr/bin/env bash
# Installs the Debian packages that a purpose needs, and only those missing.
#   install-packages.sh build   to build and run the benchmark
#   install-packages.sh test    to build and run every test
set -euo pipefail

build=(cmake ninja-build g++ libcli11-dev nlohmann-json3-dev libboost-math-dev)
test=("${build[@]}" xz-utils clang googletest libzydis-dev qemu-user valgrind
      g++-mingw-w64-x86-64-posix wine wine64 lintian man-db unzip binutils tmux python3-markdown chromium)

case "${1:-}" in
    build) wanted=("${build[@]}") ;;
    test) wanted=("${test[@]}") ;;
    *) echo "usage: $0 build|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
