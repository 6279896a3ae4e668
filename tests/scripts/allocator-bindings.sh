#!/bin/sh
# Checks that each program allocates through mimalloc: as it starts (--version), the loader binds
# every reference to malloc, calloc, realloc, free, operator new and operator delete, the
# program's own and those of every library it loads, to libmimalloc and to nothing else.
#
# Usage: allocator-bindings.sh PROGRAM...
set -eu
symbols='malloc|calloc|realloc|free|_Znwm|_Znam|_ZdlPv|_ZdaPv|_ZdlPvm|_ZdaPvm'
for program in "$@"; do
    bindings=$(LD_DEBUG=bindings "$program" --version 2>&1 >/dev/null | grep -E "normal symbol \`($symbols)'" || true)
    if [ -z "$bindings" ]; then
        echo "allocator-bindings.sh: $program binds no allocation function" >&2
        exit 1
    fi
    others=$(printf '%s\n' "$bindings" | grep -v ' to [^ ]*/libmimalloc\.so' || true)
    if [ -n "$others" ]; then
        echo "allocator-bindings.sh: $program allocates past mimalloc:" >&2
        printf '%s\n' "$others" >&2
        exit 1
    fi
    echo "$(basename "$program"): $(printf '%s\n' "$bindings" | wc -l) bindings, all to mimalloc"
done
