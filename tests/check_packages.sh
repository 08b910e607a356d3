#!/usr/bin/env bash
# check_packages.sh: makes the .deb and the .zip with their workflow
# presets, then checks what a user gets from them: the .deb unpacked into a
# fresh folder (dpkg -x) runs test64, which writes an exact report, and
# test64-stats, which knows its version; lintian finds no error; the .zip
# unpacked holds the two programs and the README, and its test64.exe runs
# under Wine (WINEPREFIX and a wineserver must be set up by the caller).
set -u
cd "$(dirname "$0")/.."
passed=0
failed=0
check() {
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        failed=$((failed + 1))
        echo "FAILED: $what"
    fi
}

rm -rf build/packages
cmake --workflow --preset deb >build/deb-workflow.log 2>&1 || { cat build/deb-workflow.log; exit 1; }
cmake --workflow --preset zip >build/zip-workflow.log 2>&1 || { cat build/zip-workflow.log; exit 1; }
deb=$(ls build/packages/test64_*_amd64.deb)
zip=$(ls build/packages/test64-*-win64.zip)
version=$(sed -n 's/^#define TEST64_VERSION "\(.*\)"$/\1/p' build/deb/generated/version.h)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
report=$'^CPU:[^\n]*\r\nshort=(0|[1-9][0-9]*)\r\nlong=(0|[1-9][0-9]*)\r\n$'
# The report's first line as the build tree's test64 writes it here.
mkdir "$work/reference" && (cd "$work/reference" && "$OLDPWD/build/deb/driver/test64")
brand_line=$(head -n 1 "$work/reference/test64result.txt")

exact_report() {  # FOLDER: a complete report with this processor's brand
    local bytes
    bytes=$(cat "$1/test64result.txt"; echo x)
    bytes=${bytes%x}
    [[ $bytes =~ $report ]] && [ "$(head -n 1 "$1/test64result.txt")" = "$brand_line" ]
}

dpkg -x "$deb" "$work/deb"
mkdir "$work/run-deb"
check "installed test64 writes an exact report" \
    bash -c "cd '$work/run-deb' && '$work/deb/usr/bin/test64'"
check "... and it is exact" exact_report "$work/run-deb"
check "installed test64 carries its version" \
    bash -c "strings '$work/deb/usr/bin/test64' | grep -qxF 'test64 version $version'"
check "installed test64-stats --version" \
    bash -c "[ \"\$('$work/deb/usr/bin/test64-stats' --version)\" = 'test64-stats $version' ]"
check "installed test64-stats measures" \
    bash -c "'$work/deb/usr/bin/test64-stats' --runs 3 --warmup 0 --json 2>/dev/null | grep -q '\"version\": \"$version\"'"
listing=$(dpkg -c "$deb")
check "the .deb holds the manual pages" \
    bash -c "grep -q 'usr/share/man/man1/test64.1.gz' <<<\"\$1\" && grep -q 'usr/share/man/man1/test64-stats.1.gz' <<<\"\$1\"" _ "$listing"
check "the .deb holds test64-stats' bash completion, which completes its subcommands" \
    bash -c "source '$work/deb/usr/share/bash-completion/completions/test64-stats' && COMP_WORDS=(test64-stats hi) COMP_CWORD=1 && _test64_stats && [ \"\${COMPREPLY[*]}\" = history ]"
check "lintian finds no error in the .deb" \
    bash -c "lintian --fail-on error '$deb' 2>&1 | grep -v 'root privileges' | sed 's/^/    /'; exit \${PIPESTATUS[0]}"

unzip -q "$zip" -d "$work/zip"
root=$(ls -d "$work"/zip/test64-*-win64)
check "the .zip holds the programs and the README" \
    test -f "$root/bin/test64.exe" -a -f "$root/bin/test64-stats.exe" -a -f "$root/share/doc/test64/README.md"
mkdir "$work/run-zip"
check "the zip's test64.exe runs under Wine" \
    bash -c "cd '$work/run-zip' && wine '$root/bin/test64.exe' </dev/null"
check "... and writes an exact report" exact_report "$work/run-zip"
check "the zip's test64-stats.exe --version" \
    bash -c "wine '$root/bin/test64-stats.exe' --version </dev/null | tr -d '\r' | grep -qxF 'test64-stats $version'"

echo "packages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
