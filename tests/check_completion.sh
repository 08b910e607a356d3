#!/usr/bin/env bash
# check_completion.sh SCRIPT PROGRAM: fails unless the bash completion
# offers, for the run and each subcommand, exactly the options that its
# --help defines, the formats and methods that --help names, and the
# subcommands.
set -u
script=$1
program=$2
# shellcheck source=/dev/null
source "$script"
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _test64_stats
    printf '%s\n' "${COMPREPLY[@]}" | sort -u
}
status=0
expect() {
    if [ "$2" != "$3" ]; then
        echo "$1: the completion offers"
        echo "$2" | sed 's/^/    /'
        echo "  where --help has"
        echo "$3" | sed 's/^/    /'
        status=1
    fi
}
for command in "" compare show history; do
    defined=$("$program" $command --help | grep -oE '^  (-[a-zA-Z],)?--[a-z][a-z-]*' | sed 's/^  //; s/^-.,//' | sort -u)
    expect "test64-stats $command --" "$(complete_words test64-stats $command --)" "$defined"
done
help=$("$program" --help)
formats=$(echo "$help" | grep -oE 'FORMAT:\{[a-z,]*\}' | head -1 | sed 's/.*{//; s/}//' | tr , '\n' | sort -u)
expect "--format" "$(complete_words test64-stats --format '')" "$formats"
methods=$( (echo all; echo "$help" | grep -oE '\((x87,[a-z0-9,]*)\)' | tr -d '()' | tr , '\n') | sort -u)
expect "--methods" "$(complete_words test64-stats --methods '')" "$methods"
expect "--methods div," "$(complete_words test64-stats --methods div,sh)" "div,shoup"
expect "subcommands" "$(complete_words test64-stats '')" "$(printf '%s\n' compare history show)"
expect "history" "$(complete_words test64-stats history '')" "$(printf '%s\n' export import list)"
[ $status -eq 0 ] && echo "$script: the options, formats, methods and subcommands of --help"
exit $status
