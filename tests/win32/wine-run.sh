#!/bin/sh
# Runs a Windows program under wine in a prefix of its own, creating the prefix on first use.
# Parallel callers wait on a lock while the first one creates it, so the prefix is made once.
#   wine-run.sh <prefix> --boot                   only make sure the prefix exists
#   wine-run.sh <prefix> <program.exe> [args...]  run the program, report how long wine took
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine turns the Unix arguments into Windows ones by the locale: UTF-8, whatever the caller's.
export LC_ALL=C.UTF-8

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [ ! -f "$prefix/system.reg" ]; then
    start=$(now_ms)
    wineboot -i >/dev/null 2>&1 9>&- || true
    # The registry reaches the disk when the server exits; later callers test for it.
    wineserver -w 9>&-
    if [ ! -f "$prefix/system.reg" ]; then
        echo "wine-run: could not create the wine prefix $prefix" >&2
        exit 1
    fi
    echo "wine-run: prefix created in $(( $(now_ms) - start )) ms" >&2
fi
flock -u 9
exec 9>&-

[ "${1-}" = "--boot" ] && exit 0

start=$(now_ms)
rc=0
wine "$@" || rc=$?
echo "wine-run: $(basename "$1") exited $rc after $(( $(now_ms) - start )) ms" >&2
exit $rc
