#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$source_dir"

bash scripts/install-packages.sh test
cmake --preset default -DBUILD_TESTING=ON
cmake --build --preset default
ctest --preset default
