#!/bin/sh
# The package as a user meets it: unpacked into an empty folder whose name has a space and an
# accent, in a private mount namespace in which the source and build trees are hidden (an empty
# file system is mounted over each), and every command run from the package's own folder as its
# README says: run, lint, validate, compare, record and replay, drive, and the drive page started
# in headless Chromium. Each command and its outcome go to standard output; the first failure
# ends the test with the command's output.
#   as_user.sh PACKAGE.tar.gz|PACKAGE.zip VERSION LOGDIR HIDE...
# Environment: PAGE_TOOLS (folder with page.mjs and node_modules/playwright-core), NODE,
# CHROMIUM; for a zip also WINE_RUN (tests/win32/wine-run.sh) and WINE_PREFIX (a prefix to
# start from: the test writes into a private overlay of it).
set -eu

if [ "${1-}" = "--inside" ]; then
    shift
    work=$1 version=$2
    shift 2
    # Mounts made here stay here.
    mount --make-rprivate /
    mkdir -p "$work/tools/node_modules"
    mount --bind "$PAGE_TOOLS/node_modules" "$work/tools/node_modules"
    if [ -n "${WINE_PREFIX-}" ]; then
        mkdir -p "$work/prefix" "$work/prefix.upper" "$work/prefix.work"
        mount -t overlay overlay -o "lowerdir=$WINE_PREFIX,upperdir=$work/prefix.upper,workdir=$work/prefix.work" "$work/prefix"
    fi
    for hide in "$@"; do
        [ -d "$hide" ] && mount -t tmpfs -o size=1m,mode=0555 none "$hide"
    done
    # A clean /tmp: no server or socket started outside (a wineserver, say) reaches in.
    mount -t tmpfs none /tmp
    . "$work/tools/commands.sh"
    exit 0
fi

package=$1 version=$2 logdir=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
# Outside /tmp, which the namespace replaces.
work=$(mktemp -d /var/tmp/cabsignal-package.XXXXXX)
cleanup() {
    if [ -d "$work/prefix" ]; then WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/Zug Tests é" "$work/tools" "$logdir"
case "$package" in
    *.zip) kind=windows ;;
    *) kind=linux ;;
esac
(cd "$work/Zug Tests é" && cmake -E tar xf "$package")
top=$(basename "$package" | sed -e 's/\.zip$//' -e 's/\.tar\.gz$//')
export ROOT="$work/Zug Tests é/$top" KIND=$kind LOGS="$work/logs" WORK="$work"
[ -d "$ROOT" ] || { echo "$package does not unpack into $top/" >&2; exit 1; }
cp "$0" "$here/commands.sh" "$here/page.mjs" "$work/tools/"
if [ "$kind" = windows ]; then cp "$WINE_RUN" "$work/tools/wine-run.sh"; else unset WINE_PREFIX || true; fi
mkdir -p "$work/logs"
rc=0
unshare -m sh "$work/tools/as_user.sh" --inside "$work" "$version" "$@" || rc=$?
# The logs are written inside, where the build tree (and so LOGDIR) is hidden.
cp -r "$work/logs/." "$logdir/"
exit $rc
