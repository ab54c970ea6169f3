#!/bin/sh
# check_exports.sh PROGRAM EXPORTS-LIST: every name of the list, and the
# callback entries' registrations, is a defined, unmangled function in the
# program's dynamic symbol table. Prints the missing names.
set -eu
program=$1
list=$2
defined=$(mktemp)
trap 'rm -f "$defined"' EXIT
nm -D --defined-only "$program" | awk '$2 == "T" { print $3 }' | sort -u >"$defined"
missing=$( (echo CallbackHelper_setFunctionPointer1; echo CallbackHelper_setReleaseFunctionPointer; cat "$list") | sort -u | comm -23 - "$defined")
if [ -n "$missing" ]; then
    echo "not exported by $program:"
    echo "$missing"
    exit 1
fi
echo "$(wc -l <"$list") interface functions exported"
