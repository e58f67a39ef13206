"""cabsim sweep end to end through the real library, one case per call:

  jobs     the CSV and JSON of a sweep are the same byte for byte on 1 job and on 6
  rerun    a variant's figures equal those of a plain run of the command the sweep printed for it
  merge    --plan's commands run one by one, then --merge, give the sweep that ran at once
  invalid  a variant outside the scenario's ranges stops the sweep before anything runs: exit 2,
           the variant and the field named, no output left
  table    the scenario's own [sweep] table is the sweep when the command line names none

Usage: sweep_check.py CABSIM LIBRARY SOURCE_DIR OUT_DIR CASE
"""
import json
import os
import shlex
import shutil
import subprocess
import sys

cabsim, library, source, out, case = sys.argv[1:6]
scenario = os.path.join(source, "scenarios", "ato_stations.toml")
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)


def run(args, rc=None):
    p = subprocess.run([cabsim] + args, capture_output=True, text=True)
    if rc is not None and p.returncode != rc:
        sys.exit(f"cabsim {' '.join(args)}: exit {p.returncode}, expected {rc}\n{p.stdout}\n{p.stderr}")
    return p


def expect(cond, what):
    if not cond:
        sys.exit("FAIL: " + what)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def sweep(dir_, *extra, rc=None):
    return run(["sweep", scenario, "-l", library, "--no-progress", "--out", dir_] + list(extra), rc)


# The command a sweep printed, with the program and library of this build (the command names the
# library itself when it is not the one beside cabsim).
def argv_of(command):
    words = shlex.split(command)
    expect(words[0] == "cabsim", command)
    return words[1:] if "-l" in words else ["-l", library] + words[1:]


# Brake scale across the edge where the stops start to miss, emergency deceleration beside it.
VARY = ["--vary", "vehicle.brake_decel*=0.55..1.05:5", "--vary", "vehicle.emergency_decel=1..1.3:2"]

if case == "jobs":
    a, b = os.path.join(out, "one"), os.path.join(out, "six")
    ra = sweep(a, *VARY, "--jobs", "1")
    rb = sweep(b, *VARY, "--jobs", "6")
    expect(ra.returncode == rb.returncode == 1, f"exit {ra.returncode} and {rb.returncode}: some variants fail")
    for name in ("sweep.csv", "sweep.json"):
        expect(read(os.path.join(a, name)) == read(os.path.join(b, name)), name + " differs between 1 and 6 jobs")
    doc = json.loads(read(os.path.join(a, "sweep.json")))
    expect(len(doc["variants"]) == 10, f"{len(doc['variants'])} variants")
    expect(0 < doc["variants_ok"] < 10, f"{doc['variants_ok']} hold: the grid should cross the edge")
    expect(doc["region"].startswith("every expectation holds for vehicle.brake_decel"), doc["region"])
    expect(doc["region"] in ra.stdout, "the summary states the region")
    # The worst variants' run reports lie beside the sweep and are linked from it.
    linked = [v for v in doc["variants"] if "report" in v]
    expect(linked and all(os.path.isfile(os.path.join(a, v["report"])) for v in linked), "run reports")
    expect(any(not v["ok"] for v in linked), "the failing variant's report is among them")
elif case == "rerun":
    d = os.path.join(out, "sweep")
    sweep(d, *VARY, "--reports", "0", rc=1)
    doc = json.loads(read(os.path.join(d, "sweep.json")))
    for v in (doc["variants"][0], doc["variants"][-1]):
        fig = os.path.join(out, f"variant-{v['variant']}.json")
        p = run(argv_of(v["command"]) + ["--quiet", "--no-progress", "--json", fig])
        expect(p.returncode == (0 if v["ok"] else 1), f"variant {v['variant']}: exit {p.returncode}")
        alone = json.loads(read(fig))
        expect(alone == v["figures"], f"variant {v['variant']}: a plain run differs from the sweep's")
elif case == "merge":
    d = os.path.join(out, "direct")
    sweep(d, *VARY, "--reports", "0", rc=1)
    parts = os.path.join(out, "parts")
    plan = run(["sweep", scenario, "-l", library, "--plan", "--out", parts] + VARY, 0).stdout.splitlines()
    expect(len(plan) == 10, f"{len(plan)} lines planned")
    os.makedirs(parts)
    # Run in reverse order, as a batch system might: the merged sweep must not care.
    for line in reversed(plan):
        words = argv_of(line)
        expect("--json" in words and "--set" in words, line)
        run(words)
    files = sorted(os.path.join(parts, f) for f in os.listdir(parts))
    m = os.path.join(out, "merged")
    run(["sweep", "--merge", "--out", m, "--no-progress"] + files, 1)
    expect(read(os.path.join(m, "sweep.csv")) == read(os.path.join(d, "sweep.csv")), "merged CSV differs from the direct sweep's")
    merged, direct = json.loads(read(os.path.join(m, "sweep.json"))), json.loads(read(os.path.join(d, "sweep.json")))
    expect(merged["region"] == direct["region"], merged["region"] + " / " + direct["region"])
    # A file that is not a figures file is refused and named.
    bad = run(["sweep", "--merge", files[0], os.path.join(source, "README.md")], 2)
    expect("README.md" in bad.stderr, bad.stderr)
elif case == "invalid":
    d = os.path.join(out, "never")
    p = sweep(d, "--vary", "vehicle.emergency_decel=1..40:3", rc=2)
    expect("2 of 3 variants are not valid scenarios; nothing ran" in p.stderr, p.stderr)
    expect("variant 0002 (vehicle.emergency_decel=20.5)" in p.stderr and "must lie between 0 and 20" in p.stderr, p.stderr)
    expect(not os.path.exists(d), "an output was left behind")
    p = sweep(d, "--vary", "vehicle.brake_dcel*=1..2:3", rc=2)
    expect("'vehicle.brake_dcel' is not in the scenario" in p.stderr, p.stderr)
    p = run(["sweep", os.path.join(source, "scenarios", "startup.toml"), "--no-progress"], 2)
    expect("nothing to vary" in p.stderr, p.stderr)
    p = sweep(d, "--vary", "vehicle.brake_decel*=0.5..1.5", rc=2)
    expect("give the number of grid points" in p.stderr, p.stderr)
elif case == "table":
    # The committed scenario's own [sweep] table: brake scale x brake delay.
    p = run(["sweep", scenario, "-l", library, "--plan"], 0)
    lines = p.stdout.splitlines()
    expect(len(lines) == 15 * 7, f"{len(lines)} variants planned from the table")
    expect("--set 'vehicle.brake_decel*=0.6' --set vehicle.brake_delay=0 " in lines[0], lines[0])
    expect("--set 'vehicle.brake_decel*=1.3' --set vehicle.brake_delay=0.6 " in lines[-1], lines[-1])
    # The command line's ranges win over the table's.
    p = run(["sweep", scenario, "-l", library, "--no-progress", "--vary", "vehicle.brake_decel*=0.9..1.1:3",
             "--junit", os.path.join(out, "t.xml")], 0)
    expect("3 variants (grid: vehicle.brake_decel*=0.9..1.1:3)" in p.stdout, p.stdout)
    # A fault in the table is named at its line.
    text = read(scenario).replace('"vehicle.brake_delay=0..0.6:7"', '"vehicle.brake_delay=0..0.6"')
    path = os.path.join(out, "bad_table.toml")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    p = run(["sweep", path, "-l", library, "--no-progress"], 2)
    expect("bad_table.toml:" in p.stderr and "field 'sweep.vary[1]'" in p.stderr and "give the number of grid points" in p.stderr,
           p.stderr)
else:
    sys.exit("unknown case " + case)
print("ok")
