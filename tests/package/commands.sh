# Sourced by as_user.sh inside the namespace: the commands a user runs from the unpacked
# package's folder, each with the outcome it must have. ROOT (the package's folder), KIND (linux
# or windows), LOGS (where each command's output goes), WORK (the test's folder), version.
cd "$ROOT"
n=0
fail() {
    printf "FAIL %s\n" "$*"
    for f in "$LOGS/$name.out" "$LOGS/$name.err"; do [ -s "$f" ] && { echo "--- $f"; cat "$f"; }; done
    exit 1
}
# step NAME STATUS COMMAND...: the command must exit with STATUS; its output goes to LOGS/NAME.*
step() {
    name=$1 want=$2
    shift 2
    n=$((n + 1))
    rc=0
    "$@" >"$LOGS/$name.out" 2>"$LOGS/$name.err" </dev/null || rc=$?
    [ "$rc" -eq "$want" ] || fail "$name: exited $rc, not $want: $*"
    printf "ok %s %s: %s\n" "$n" "$name" "$*"
}
# shows NAME REGEX: what the last command printed matches
shows() { grep -Eq -- "$2" "$LOGS/$1.out" || fail "$1: printed nothing matching '$2'"; }
# wrote FILE...: each file is there and not empty
wrote() { for f in "$@"; do [ -s "$f" ] || fail "$name: wrote no $f"; done; }

if [ "$KIND" = windows ]; then
    # As from a command prompt in the folder: program names without a path, Windows paths.
    win() { sh "$WORK/tools/wine-run.sh" "$WORK/prefix" "$@"; }
    cabsim() { win cabsim.exe "$@"; }
    cabsim64() { win cabsim64.exe "$@"; }
    programs="cabsim=cabsignal.dll cabsim64=cabsignal64.dll"
    lib=cabsignal.dll sep='\'
else
    cabsim() { ./cabsim "$@"; }
    programs="cabsim=libcabsignal.so"
    lib=libcabsignal.so sep=/
fi
scenarios="scenarios$sep"

step version 0 cabsim --version
shows version "^cabsim $version"
for pair in $programs; do
    program=${pair%=*} library=${pair#*=}
    step "run-$program" 0 "$program" --no-progress "${scenarios}three_stations.toml" --out "results-$program$sep"
    # The library it found by itself is the package's own.
    shows "run-$program" "library [^ ]*Zug Tests é.[^ ]*.$library "
    wrote "results-$program/three_stations.html" "results-$program/three_stations.csv"
done
step lint 0 cabsim lint "${scenarios}three_stations.toml"
step validate 0 cabsim validate "$lib" --strictness 1
shows validate "0 failed"
step compare 0 cabsim compare "$lib" "$lib" "${scenarios}ato_stations.toml"
shows compare "identical over"
if [ "$KIND" = windows ]; then
    # Each DLL to the cabsim of its width, whichever cabsim is asked.
    step compare-widths 0 cabsim compare cabsignal.dll cabsignal64.dll "${scenarios}ato_stations.toml"
    shows compare-widths "identical over"
    step compare-widths-64 0 cabsim64 compare cabsignal.dll cabsignal64.dll "${scenarios}ato_stations.toml"
    shows compare-widths-64 "identical over"
fi
step record 0 cabsim --no-progress "${scenarios}vigilance.toml" --record vigilance.calls
wrote vigilance.calls
step replay 0 cabsim replay vigilance.calls -o vigilance.trace
wrote vigilance.trace
step drive 0 cabsim drive "${scenarios}three_stations.toml" --html three_stations-drive.html --keep-script
wrote three_stations-drive.html
step page 0 "$NODE" "$WORK/tools/page.mjs" "$ROOT/three_stations-drive.html"
cat "$LOGS/page.out"
echo "$n commands from $ROOT, with the source and build trees hidden"
