"""A small sweep by the Windows cabsim under wine against the same sweep by native cabsim: the same
exit status, the same variants with the same figures (each variant's run is the native one, byte
for byte in its numbers), the same CSV but for the command that reruns a variant (which names
each build's own library), the worst variant's run report beside it, and the JUnit file.

Usage: sweep_vs_native.py NATIVE_CABSIM NATIVE_LIBRARY SCENARIO OUT_DIR WINDOWS_LIBRARY CABSIM...
(CABSIM and the words after it: the command that runs the Windows cabsim, a wine runner first.)
"""
import csv
import io
import json
import os
import shutil
import subprocess
import sys

native, native_library, scenario, out, windows_library = sys.argv[1:6]
windows = sys.argv[6:]
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
# Brake scale across the edge where the stops start to miss: one variant fails, two hold.
VARY = ["--vary", "vehicle.brake_decel*=0.55..1.05:3"]


def expect(cond, what):
    if not cond:
        sys.exit("FAIL: " + what)


def sweep(command, library, name):
    d = os.path.join(out, name)
    args = command + ["sweep", scenario, "-l", library, "--no-progress", "--reports", "1", "--out", d,
                      "--junit", os.path.join(out, name + ".xml")] + VARY
    p = subprocess.run(args, capture_output=True, text=True)
    expect(p.returncode == 1, f"{name}: exit {p.returncode}, expected 1 (one variant fails)\n{p.stdout}\n{p.stderr}")
    with open(os.path.join(d, "sweep.json"), encoding="utf-8") as f:
        doc = json.load(f)
    with open(os.path.join(d, "sweep.csv"), encoding="utf-8", newline="") as f:
        rows = list(csv.reader(io.StringIO(f.read())))
    return d, doc, rows


nd, ndoc, nrows = sweep([native], native_library, "native")
wd, wdoc, wrows = sweep(windows, windows_library, "windows")

expect(len(wdoc["variants"]) == 3, f"{len(wdoc['variants'])} variants under wine")
expect([v["ok"] for v in wdoc["variants"]] == [False, True, True], "which variants hold: " +
       str([v["ok"] for v in wdoc["variants"]]))
# The figures but for the command that reruns the variant, which names each build's library and
# quotes as the platform's shell does.
for n, w in zip(ndoc["variants"], wdoc["variants"]):
    wcommand, ncommand = w["figures"].pop("command"), n["figures"].pop("command")
    expect(w["figures"] == n["figures"], f"variant {w['variant']}: figures differ from native")
    setting = ncommand.split("--set ")[1].strip("'")
    expect(os.path.basename(windows_library) in wcommand and setting in wcommand, wcommand)
expect(wdoc["region"] == ndoc["region"], wdoc["region"] + " / " + ndoc["region"])
command = nrows[0].index("command")
expect(wrows[0] == nrows[0], "CSV header: " + str(wrows[0]))
expect([r[:command] for r in wrows] == [r[:command] for r in nrows], "the CSV differs from native's")
linked = [v["report"] for v in wdoc["variants"] if "report" in v]
expect(len(linked) == 1 and os.path.isfile(os.path.join(wd, *linked[0].split("/"))), f"run report {linked}")
with open(os.path.join(out, "windows.xml"), encoding="utf-8") as f:
    junit = f.read()
expect(junit.count("<testsuite ") == 3 and "<failure" in junit, "JUnit: a suite per variant, the failing one failed")
print("ok")
