"""cabsim's JUnit files read back with junitparser (Debian's python3-junitparser), the way a CI
server reads them: the number of cases, which failed and why, for a run of a scenario, for
`cabsim validate` and for a sweep.

Usage: junit_check.py CABSIM SOURCE_DIR OUT_DIR CASE [LIBRARY]
"""
import os
import re
import subprocess
import sys

from junitparser import Error, Failure, JUnitXml, Skipped

cabsim, source, out, case = sys.argv[1:5]
library = sys.argv[5] if len(sys.argv) > 5 else None
os.makedirs(out, exist_ok=True)


def run(args, rc):
    p = subprocess.run([cabsim] + args, capture_output=True, text=True)
    if p.returncode != rc:
        sys.exit(f"{' '.join(args)}: exit {p.returncode}, expected {rc}\n{p.stdout}\n{p.stderr}")
    return p.stdout


def cases(path):
    xml = JUnitXml.fromfile(path)
    found = []
    for suite in xml:
        for c in suite:
            kind = "passed"
            for r in c.result:
                kind = {Failure: "failed", Error: "error", Skipped: "skipped"}[type(r)]
            found.append((suite.name, c.name, kind, c.result[0].message if c.result else c.system_out))
    return xml, found


def expect(cond, what):
    if not cond:
        sys.exit("FAIL: " + what)


if case == "run":
    # A failing scenario: each FAIL line of the summary is a failed case, each ok line a passed one.
    path = os.path.join(out, "expect_fail.xml")
    text = run(["--no-progress", os.path.join(source, "tests/scenarios/expect_fail.toml"), "--junit", path], 1)
    lines = re.findall(r"^    (ok  |FAIL)  (.*)$", text, re.M)
    xml, found = cases(path)
    expect(len(found) == len(lines), f"{len(found)} cases for {len(lines)} expectations")
    for (word, shown), (_, name, kind, message) in zip(lines, found):
        expect(kind == ("failed" if word == "FAIL" else "passed"), f"{name}: {kind}, summary says {word}")
        expect(message == shown, f"{name}: message {message!r}, summary {shown!r}")
    expect(xml.failures == sum(w == "FAIL" for w, _ in lines), "the suite's failure count")
    # The names stay put when the values change, so CI can follow a case from run to run.
    path2 = os.path.join(out, "expect_fail_changed.xml")
    run(["--no-progress", "-q", os.path.join(source, "tests/scenarios/expect_fail.toml"), "--junit", path2,
         "--set", "run.end_time=200"], 1)
    _, found2 = cases(path2)
    expect([c[1] for c in found2] == [c[1] for c in found], "case names differ between two runs")
    # A passing scenario: every case passes.
    path = os.path.join(out, "ato_stations.xml")
    run(["--no-progress", "-q", os.path.join(source, "scenarios/ato_stations.toml"), "--junit", path], 0)
    xml, found = cases(path)
    expect(len(found) >= 5 and all(k == "passed" for _, _, k, _ in found), f"ato_stations: {found}")
elif case == "validate":
    # The stand-in that writes past the panel array fails exactly one check, with its rerun command.
    path = os.path.join(out, "validate.xml")
    run(["validate", library, "--strictness", "1", "--seed", "7", "--junit", path], 1)
    xml, found = cases(path)
    failed = [c for c in found if c[2] != "passed"]
    expect([c[1] for c in failed] == ["array-bounds"], f"failed cases: {failed}")
    expect("entry 256 of the panel array" in failed[0][3], failed[0][3])
    expect(len(found) >= 5, f"{len(found)} cases")
    detail = JUnitXml.fromfile(path)
    for suite in detail:
        expect(suite.name.startswith("cabsim validate"), suite.name)
elif case == "sweep":
    # Each variant a suite, each of its expectations a case; variants that miss a stop fail.
    path = os.path.join(out, "sweep.xml")
    args = ["sweep", os.path.join(source, "scenarios/ato_stations.toml"), "--vary",
            "vehicle.brake_decel*=0.5..1:3", "--jobs", "3", "--junit", path, "--no-progress"]
    text = run(args, 1)
    xml, found = cases(path)
    suites = list(xml)
    expect(len(suites) == 3, f"{len(suites)} suites")
    expect(all("vehicle.brake_decel*=" in s.name for s in suites), [s.name for s in suites])
    expect(any(k == "failed" for _, _, k, _ in found) and any(k == "passed" for _, _, k, _ in found),
           "a weak brake fails, the scenario's own passes")
else:
    sys.exit("unknown case " + case)
print("ok")
