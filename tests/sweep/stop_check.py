"""cabsim sweep ended from outside while its variants run, one case per call. Each variant loads a
stand-in library that marks its start, works two seconds, then leaves a second mark: a variant
process that outlived the sweep leaves that "late" mark.

  finished     left alone, every variant leaves both marks and the sweep writes its outputs (the
               stand-in does what the other cases rely on)
  killed       the sweep killed outright (SIGKILL, nothing of it runs): no variant goes on
  interrupted  SIGINT to the sweep alone, as `kill -INT` sends it: a message that says nothing was
               written, the signal's exit status, no output folder, no variant process left the
               moment the sweep has ended, no scratch folder left
  ctrl_c       SIGINT to the sweep's whole process group, as a terminal's Ctrl+C: the same
  terminated   SIGTERM to the sweep alone, as `kill` sends it: the same
  hung_up      SIGHUP to the sweep alone, as a closed terminal sends it: the same

Usage: stop_check.py CASE OUT_DIR LIBRARY SCENARIO CABSIM [CABSIM...]
(CABSIM and the words after it: the command that runs cabsim, e.g. a wine runner and cabsim.exe;
the process killed is the one that runs cabsim.exe when a runner starts it.)
"""
import os
import shutil
import signal
import subprocess
import sys
import time

case, out, library, scenario = sys.argv[1:5]
cabsim = sys.argv[5:]
shutil.rmtree(out, ignore_errors=True)
marks, scratch, results = (os.path.join(out, d) for d in ("marks", "tmp", "results"))
os.makedirs(marks)
os.makedirs(scratch)
PAUSE = 2.0  # the stand-in's work between its two marks, s
VARIANTS = 2


def expect(cond, what):
    if not cond:
        sys.exit("FAIL: " + what)


def marked(what):
    return sorted(f for f in os.listdir(marks) if f.startswith(what + "-"))


# (pid, command line words, environment) of every process that can be read.
def processes():
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                words = [w.decode(errors="replace") for w in f.read().split(b"\0")]
            with open(f"/proc/{entry}/environ", "rb") as f:
                environment = [w.decode(errors="replace") for w in f.read().split(b"\0")]
        except OSError:
            continue
        found.append((int(entry), words, environment))
    return found


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


# Under wine the variants' process ids are Windows ones and the scratch lies in Windows' own
# temporary folder: those two checks are POSIX's alone.
under_wine = len(cabsim) > 1
env = dict(os.environ, CABSIGNAL_STANDIN_MARKS=marks, TMPDIR=scratch)
args = cabsim + ["sweep", scenario, "-l", library, "--vary", f"vehicle.load=1..1.2:{VARIANTS}", "--jobs",
                 str(VARIANTS), "--no-progress", "--reports", "0", "--out", results]
sweep = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                         start_new_session=True)

if case == "finished":
    stdout, stderr = sweep.communicate(timeout=120)
    expect(sweep.returncode in (0, 1), f"exit {sweep.returncode}\n{stdout}\n{stderr}")
    expect(len(marked("started")) == VARIANTS and len(marked("late")) == VARIANTS,
           f"marks {os.listdir(marks)}: every variant ran to its end")
    expect(os.path.isfile(os.path.join(results, "sweep.json")), "the sweep wrote its results")
    print("ok")
    sys.exit(0)

# Every variant at work before the sweep is stopped.
deadline = time.monotonic() + 60
while len(marked("started")) < VARIANTS:
    expect(sweep.poll() is None, f"the sweep ended (exit {sweep.returncode}) before its variants started")
    expect(time.monotonic() < deadline, f"marks {os.listdir(marks)} after 60 s: the variants did not start")
    time.sleep(0.02)
# The sweep's own process, found by its command line and this case's marks folder: a runner
# (wine's) starts the program in a process of its own, not always its child.
program = os.path.basename(cabsim[-1]).lower()
targets = [p for p in processes() if ("CABSIGNAL_STANDIN_MARKS=" + marks) in p[2] and len(p[1]) > 1 and
           p[1][1] == "sweep" and p[1][0].replace("\\", "/").lower().endswith(program)]
expect(len(targets) == 1, f"{len(targets)} processes run the sweep: {targets}")
target = targets[0][0]

# case: the signal, whether it goes to the whole process group, whether the sweep settles (says
# so, leaves nothing) before it ends as the signal says
STOPS = {
    "killed": (signal.SIGKILL, False, False),
    "interrupted": (signal.SIGINT, False, True),
    "ctrl_c": (signal.SIGINT, True, True),
    "terminated": (signal.SIGTERM, False, True),
    "hung_up": (signal.SIGHUP, False, True),
}
expect(case in STOPS, "unknown case " + case)
sig, group, settles = STOPS[case]
if group:
    os.killpg(sweep.pid, sig)
else:
    os.kill(target, sig)
stdout, stderr = sweep.communicate(timeout=60)
variants = [int(f.split("-")[1]) for f in marked("started")]
ended_at = time.monotonic()

if settles:
    if not under_wine:
        running = [p for p in variants if alive(p)]
        expect(not running, f"variant processes {running} still run after the sweep ended")
        expect(os.listdir(scratch) == [], f"scratch left in TMPDIR: {os.listdir(scratch)}")
    # Windows ends a process stopped by Ctrl+C with STATUS_CONTROL_C_EXIT (wine hands on its low
    # byte; wine makes a SIGINT to a console program that Ctrl+C).
    status = 0xC000013A & 0xFF if under_wine else -sig
    expect(sweep.returncode == status, f"exit {sweep.returncode}, not {sig.name}'s\n{stderr}")
    expect("cabsim sweep: stopped; no output was written" in stderr, "the message: " + stderr)
    expect(stdout == "", "a summary after an interrupt: " + stdout)
    expect(not os.path.exists(results), f"{results} was left behind")

# Long enough for any variant left running to leave its late mark.
time.sleep(max(0.0, PAUSE + 1.0 - (time.monotonic() - ended_at)))
expect(marked("late") == [], f"variants outlived the sweep: {marked('late')}")
print("ok")
