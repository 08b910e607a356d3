#!/usr/bin/env bash
# Installs what the build needs, builds the benchmark and runs it in the
# current directory, which receives test64result.txt. Only the report goes
# to stdout; the installation and the build talk on stderr.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)

bash "$source_dir/scripts/install-packages.sh" build >&2
(cd "$source_dir" && cmake --preset default -DBUILD_TESTING=OFF && cmake --build --preset default) >&2
"$source_dir/build/default/driver/test64"
cat test64result.txt
