#!/usr/bin/env bash
# Installs what the tests need, then builds and runs every test suite:
#   windows  test64.exe and the suites that run on Windows, under Wine
#   default  GCC release build; also checks the Windows test64.exe from here
#   clang    Clang, with its integrated assembler
#   asan     AddressSanitizer and UndefinedBehaviorSanitizer
#   packages the .deb and the .zip, unpacked and run
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh test

# The programs the tests start keep no history, and none in the user's
# state folder (ctest sets the same for the tests it runs).
export TEST64_STATS_NO_HISTORY=1 XDG_STATE_HOME=$PWD/build/test-state

windows_build=$PWD/build/windows
echo "== windows (build)"
cmake --preset windows -DBUILD_TESTING=ON
cmake --build --preset windows

# One persistent wineserver and a booted prefix for the whole run: without
# them every test start boots Wine anew and ctest crawls. The prefix is the
# one the windows preset's emulator uses.
export WINEPREFIX=$windows_build/wineprefix WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# Output to a file, not a pipe: Wine's services keep the pipe open.
wine wineboot >"$windows_build/wineboot.log" 2>&1 </dev/null

for preset in default clang asan; do
    windows_checks=
    [ "$preset" = default ] && windows_checks=$windows_build
    echo "== $preset"
    cmake --preset "$preset" -DBUILD_TESTING=ON -DTEST64_WINDOWS_BUILD_DIR="$windows_checks"
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done

echo "== windows (tests under Wine)"
# Now and then Wine fails to start a test's process at all (it "fails" in
# 0.00 s with no output; the same test passes when run again): such a test
# gets one more try. A test that fails twice fails the run.
ctest --preset windows --repeat until-pass:2

echo "== packages"
bash tests/check_packages.sh
