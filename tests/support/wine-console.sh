#!/usr/bin/env bash
# Runs a Windows test program under wine in a console of its own: wine started on a
# pseudo-terminal (which `script` opens) gives the program a console as its standard input.
# The program's output goes to a file and is shown afterwards, free of the console's drawing;
# the exit status is the program's.
set -uo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# script passes its own input on to the terminal, and at its end a byte that the console would
# take for a key: its input is a pipe that stays open and silent instead.
mkfifo "$scratch/silence"
exec 3<>"$scratch/silence"
command="$(printf '%q ' wine "$@")>$(printf '%q' "$scratch/log") 2>&1"
script --quiet --return --command "$command" /dev/null <&3 >/dev/null
status=$?
exec 3<&-
cat "$scratch/log"
exit "$status"
