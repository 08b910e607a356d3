#!/usr/bin/env bash
# check_hardening.sh PROGRAM [fortified]: fails unless the ELF program is a
# PIE with full RELRO and a stack protector, and with "fortified", calls
# fortified libc functions. A static PIE counts: its libc is inside it, so
# the symbols are looked for in its own symbol table as well as the dynamic
# one. (Clang builds with _FORTIFY_SOURCE but glibc fortifies fprintf only
# for GCC, so there may be nothing to show there.)
set -u
program=$1
expect_fortified=${2:-}
failed=0
fail() { echo "$program: $1"; failed=1; }

symbols=$(readelf -sW --dyn-syms "$program")
readelf -h "$program" | grep -q 'Type:.*DYN' || fail "not a position-independent executable"
readelf -lW "$program" | grep -q 'GNU_RELRO' || fail "no RELRO segment"
readelf -dW "$program" | grep -Eq 'BIND_NOW|FLAGS.*NOW' || fail "relocations not bound at load (partial RELRO)"
grep -q '__stack_chk_fail' <<<"$symbols" || fail "no stack protector"
if [ "$expect_fortified" = fortified ]; then
    grep -Eq ' __[a-z]+_chk(@|$)' <<<"$symbols" || fail "no fortified libc calls"
fi
linking=dynamic
readelf -lW "$program" | grep -q 'INTERP' || linking=static
[ $failed -eq 0 ] && echo "$program: $linking PIE, full RELRO, stack protector${expect_fortified:+, fortified}"
exit $failed
