#!/bin/sh
# check_binding.sh PROGRAM TESTS BRIDGE EXPORTS-LIST: the program and the
# bridge's test program export the same interface names, exactly the list's
# and the callback entries' registrations, and the bridge library needs no
# function that the program defines (it reaches the core through its table).
set -eu
program=$1
tests=$2
bridge=$3
list=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(echo CallbackHelper_setFunctionPointer1; echo CallbackHelper_setReleaseFunctionPointer; cat "$list") | sort -u >"$work/list"
for executable in "$program" "$tests"; do
    nm -D --defined-only "$executable" | awk '$2 == "T" { print $3 }' | sort -u >"$work/defined"
    comm -12 "$work/defined" "$work/list" >"$work/found"
    if ! cmp -s "$work/found" "$work/list"; then
        echo "$executable does not export these interface names:"
        comm -23 "$work/list" "$work/found" | head -20
        exit 1
    fi
done
nm -D --undefined-only "$bridge" | awk '{ print $NF }' | sed 's/@.*//' | sort -u >"$work/needed"
nm -D --defined-only "$program" | awk '$2 == "T" { print $3 }' | sort -u >"$work/program"
# The program also defines what it interposes on its libraries (the throw
# hook's __cxa_throw): those names are the libraries', not the core's.
for library in $(ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }'); do
    nm -D --defined-only "$library" 2>/dev/null | awk '{ print $3 }' | sed 's/@.*//'
done | sort -u >"$work/libraries"
from_program=$(comm -12 "$work/needed" "$work/program" | comm -23 - "$work/libraries")
if [ -n "$from_program" ]; then
    echo "$bridge needs functions of the program:"
    echo "$from_program" | head -20
    exit 1
fi
echo "$(wc -l <"$work/list") interface names in both programs; the bridge needs none of the program's functions"
