#!/usr/bin/env bash
# Opens a cabsim report in headless Chromium and reads back what the page says about its chart:
# fails on a script error or an empty chart. The same check must also catch a page whose script
# breaks and a page with no data, or it would prove nothing.
#   report_in_browser.sh <cabsim> <chromium> <scenario> <work dir>
set -euo pipefail
cabsim=$1 chromium=$2 scenario=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
"$cabsim" --quiet --no-progress "$scenario" --html "$work/report.html" >/dev/null

sandbox=()
if [ "$(id -u)" -eq 0 ]; then sandbox=(--no-sandbox); fi  # Chromium refuses to run as root otherwise

# Prints the chart status element of a page as the browser left it.
status() {
  local profile
  profile=$(mktemp -d "$work/profile.XXXXXX")
  timeout 120 "$chromium" --headless --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$profile" "${sandbox[@]}" --virtual-time-budget=5000 --dump-dom "file://$1" 2>/dev/null |
    grep -o '<div id="status"[^>]*>[^<]*' || true
  rm -rf "$profile"
}

real=$(status "$work/report.html")
echo "report: $real"
[[ $real == *'data-state="ok"'* ]] || { echo "the chart was not drawn"; exit 1; }
points=$(sed -n 's/.*data-points="\([0-9]*\)".*/\1/p' <<<"$real")
[ "${points:-0}" -gt 100 ] || { echo "the chart has only ${points:-0} points"; exit 1; }

sed 's/new uPlot(opts/new uPlotMissing(opts/' "$work/report.html" >"$work/broken.html"
broken=$(status "$work/broken.html")
echo "broken script: $broken"
[[ $broken == *'data-state="error"'* && $broken == *'script error'* ]] || { echo "a script error went unnoticed"; exit 1; }

sed 's/^const D = {x: \[.*\]};$/const D = {x: [], speed: [], permitted: [], target: []};/' "$work/report.html" >"$work/empty.html"
empty=$(status "$work/empty.html")
echo "no data: $empty"
[[ $empty != *'data-state="ok"'* ]] || { echo "an empty chart passed"; exit 1; }
echo "ok"
