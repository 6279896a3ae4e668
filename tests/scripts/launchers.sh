#!/bin/sh
# Checks the script launchers from outside: the usage and start failures with their statuses and
# texts, and that the program gets its absolute path as argument zero, its arguments as given,
# the launcher's environment, working folder, standard input and output, and keeps its own status.
#
# Usage: launchers.sh LAUNCHER...
set -u
work=$(mktemp -d "${TMPDIR:-/tmp}/merrowby-launchers.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failures=0

fail() {
    echo "launchers.sh: $*" >&2
    failures=$((failures + 1))
}

# expect NAME STATUS STDOUT STDERR LAUNCHER ARGS...: runs the launcher with an empty environment
# and checks its status and both outputs.
expect() {
    name=$1 status=$2 out=$3 err=$4
    shift 4
    env -i "$@" >"$work/out" 2>"$work/err" </dev/null
    got=$?
    [ "$got" = "$status" ] || fail "$name: status $got, wanted $status"
    [ "$(cat "$work/out")" = "$out" ] || fail "$name: stdout '$(cat "$work/out")', wanted '$out'"
    [ "$(cat "$work/err")" = "$err" ] || fail "$name: stderr '$(cat "$work/err")', wanted '$err'"
}

usage='usage: merrowby-run /absolute/path/to/program [args…]'
printf 'not a program' >"$work/plain"
printf '\177ELF garbage' >"$work/garbled"
chmod +x "$work/garbled"
printf '#!/bin/sh\necho started >"%s/started"\n' "$work" >"$work/marker"
chmod +x "$work/marker"
# The program's whole argument vector, one "[argument]" each.
vector='tr "\0" "\n" </proc/$$/cmdline | while IFS= read -r a; do printf "[%s]" "$a"; done; echo'

for launcher in "$@"; do
    # Usage: nothing is started.
    expect "$launcher: no program" 64 '' "$usage" "$launcher"
    expect "$launcher: bare name" 64 '' "$usage" "$launcher" marker
    expect "$launcher: relative path" 64 '' "$usage" "$launcher" "./$(basename "$work")/marker" x
    expect "$launcher: empty path" 64 '' "$usage" "$launcher" ''
    (cd "$work/.." && env -i "$launcher" "$(basename "$work")/marker" 2>/dev/null)
    [ ! -e "$work/started" ] || fail "$launcher: a relative path was started"

    # Start failures carry the system's text for the error.
    expect "$launcher: missing" 126 '' "merrowby-run: couldn't start $work/none: No such file or directory" \
        "$launcher" "$work/none" a
    expect "$launcher: not executable" 126 '' "merrowby-run: couldn't start $work/plain: Permission denied" \
        "$launcher" "$work/plain"
    expect "$launcher: bad format" 126 '' "merrowby-run: couldn't start $work/garbled: Exec format error" \
        "$launcher" "$work/garbled"
    expect "$launcher: a folder" 126 '' "merrowby-run: couldn't start $work: Permission denied" "$launcher" "$work"
    # PATH is never searched.
    expect "$launcher: no search" 126 '' "merrowby-run: couldn't start /sh: No such file or directory" \
        PATH=/bin:/usr/bin "$launcher" /sh -c 'echo searched'

    # Pass-through: the path as argument zero, arguments with spaces and empty ones in order.
    expect "$launcher: arguments" 0 "[/bin/sh][-c][$vector][zero][a b][][  ][c]" '' \
        "$launcher" /bin/sh -c "$vector" zero 'a b' '' '  ' c
    # The environment exactly as the launcher had it.
    expect "$launcher: environment" 0 "$(printf 'A=1\nB=two  words\nC=')" '' \
        A=1 'B=two  words' C= "$launcher" /usr/bin/env
    # The program's own status.
    expect "$launcher: status" 7 'out' 'err' "$launcher" /bin/sh -c 'echo out; echo err >&2; exit 7'
    # Working folder and standard input.
    got=$(cd "$work" && printf 'typed' | env -i "$launcher" /bin/sh -c 'pwd; cat')
    [ "$got" = "$(printf '%s\ntyped' "$(cd "$work" && pwd -P)")" ] || fail "$launcher: folder and input: '$got'"
    # The program runs in the launcher's own process: the pid stays the same across both execs.
    got=$(env -i /bin/sh -c 'echo $$; exec "$0" /bin/sh -c "echo \$\$"' "$launcher" | uniq | wc -l)
    [ "$got" -eq 1 ] || fail "$launcher: the program ran in another process"
done

if [ "$failures" -ne 0 ]; then
    echo "launchers.sh: $failures failures" >&2
    exit 1
fi
echo "launchers: all cases pass"
