#!/usr/bin/env bash
# Installs what the tests need, then builds and runs every test suite: the
# GCC release build, the Clang build (its integrated assembler too) and the
# AddressSanitizer/UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh test
for preset in default clang asan; do
    echo "== $preset"
    cmake --preset "$preset" -DBUILD_TESTING=ON
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done
