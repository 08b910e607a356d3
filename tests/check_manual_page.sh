#!/usr/bin/env bash
# check_manual_page.sh PAGE PROGRAM: fails unless the manual page lists
# exactly the long options that PROGRAM --help lists, and renders without
# warnings.
set -u
page=$1
program=$2
# roff writes a hyphen as \-; the long options are then the same words.
options_of() { sed 's/\\-/-/g' | grep -oE -- '--[a-z][a-z-]*' | sort -u; }
in_page=$(options_of <"$page")
in_help=$("$program" --help | options_of)
status=0
if [ "$in_page" != "$in_help" ]; then
    echo "$page and $program --help list different options:"
    diff <(echo "$in_page") <(echo "$in_help") | sed 's/^/    /'
    status=1
fi
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
    echo "$page renders with warnings:"
    echo "$warnings" | sed 's/^/    /'
    status=1
fi
[ $status -eq 0 ] && echo "$page: $(echo "$in_page" | wc -l) options, as in --help; renders cleanly"
exit $status
