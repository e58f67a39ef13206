#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus (fuzz/corpus/): short call sequences that reach the deep
states of a run, in the byte format of the arbitrary generated host sessions
(sim/session/arbitrary.cpp). Run it again after changing that format; tests/session checks that
every seed still reaches the state it is written for."""
import pathlib

# Byte values that select a step (indices into kOpTable).
LOAD, DISPOSE, VERSION, VEHICLE_SPEC, INIT, ELAPSE = 0, 1, 2, 3, 4, 5
POWER, BRAKE, REVERSER, KEYDOWN, KEYUP, HORN = 8, 9, 10, 11, 13, 15
DOOROPEN, DOORCLOSE, SIGNAL, BEACON, DRIVE, TAP = 16, 17, 18, 19, 21, 25
ATOSTART, CABENTRY, WEATHER, BOOT = 26, 27, 28, 29

GAPS = {20: 0, 16: 2, 33: 3, 50: 4, 100: 5, 10: 6, 500: 7}


def small(v):
    """An int argument from -2 to 21."""
    assert -2 <= v <= 21
    return [v + 2]


def drive(gap, frames):
    """Frames of the host loop, in steps of at most 256 frames."""
    out = []
    while frames > 0:
        n = min(frames, 256)
        long = n > 32
        count = (n + 7) // 8 if long else n
        out += [DRIVE, (count - 1) << 3 | GAPS[gap], 1 if long else 0]
        frames -= count * 8 if long else count
    return out


def seconds(s, gap=20):
    return drive(gap, s * 1000 // gap)


LINE_SPEEDS = [40, 55, 60, 65, 75, 80, 85, 120]


def cab_entry(line_speed=80, authority_byte=75, aspect=6):
    return [CABENTRY, LINE_SPEEDS.index(line_speed), authority_byte, aspect]


def ato_start(stop_byte, frames_byte=0):
    """Station 50 + 20 * stop_byte m ahead (with stop_byte % 4 == 3 the authority ends where the
    train stands), the ATO selected and started, then 32 * (frames_byte % 64) frames."""
    return [ATOSTART, stop_byte, frames_byte]


def tap(key):
    return [TAP] + small(key)


seeds = {
    "ato_run": [BOOT] + cab_entry() + ato_start(100) + seconds(120),
    "ato_two_stations": [BOOT] + cab_entry() + ato_start(60) + seconds(90)
    + [DOOROPEN, DOORCLOSE] + cab_entry(120, 120, 7) + ato_start(80) + seconds(90),
    "ato_line_speed_step": [BOOT] + cab_entry(80, 250) + ato_start(250) + seconds(50) + cab_entry(75, 250)
    + seconds(20) + drive(500, 20),
    "ato_held_at_authority_end": [BOOT] + cab_entry(60, 250) + ato_start(103) + seconds(20) + cab_entry(60, 30)
    + seconds(60),
    "ato_vigilance": [BOOT] + cab_entry(60, 250) + ato_start(250) + seconds(100) + [KEYDOWN] + small(8)
    + seconds(10),
    "rain_wiper_gaps": [BOOT, WEATHER, 202] + seconds(3) + drive(500, 40) + drive(33, 100),
    "self_test": [BOOT, KEYDOWN] + small(5) + [KEYDOWN] + small(6) + seconds(6) + [KEYUP] + small(6)
    + [KEYUP] + small(5) + seconds(25),
    "ready_sequence": [BOOT, SIGNAL] + small(6) + [KEYDOWN] + small(6) + seconds(6) + [KEYUP] + small(6)
    + seconds(8),
    "overspeed_release": [BOOT] + cab_entry(40, 200) + [REVERSER] + small(1) + [POWER] + small(4)
    + [BRAKE] + small(0) + seconds(40) + [POWER] + small(0) + seconds(40) + tap(3) + seconds(2),
    "follow_beacon": [BOOT] + cab_entry() + [BEACON] + small(12) + small(3) + [0, 40] + [0, 40]
    + [REVERSER] + small(1) + [POWER] + small(3) + seconds(30),
    "reinit_dispose": [BOOT] + seconds(1) + [INIT] + small(0) + [ELAPSE, 64 | 2, 2] + [DISPOSE]
    + seconds(1) + [LOAD, ELAPSE, 64 | 2, 4] + [VEHICLE_SPEC] + small(8) + small(5) + small(0) * 3 + seconds(1),
    "hostile_frames": [BOOT, ELAPSE, 8 | 16 | 32 | 6, 0xFF, 0xFF, 0xFF, 0xFF, 0, 130, 0, 130, 1, 130, 3]
    + [ELAPSE, 4, 0, 0, ELAPSE, 7, 3, ELAPSE, 8, 0, 200, 0x7F, 0xC0, 0, 0] + seconds(1)
    + [ELAPSE, 64 | 1, 9, ELAPSE, 64, 0] + seconds(1),
}

corpus = pathlib.Path(__file__).resolve().parent / "corpus"
corpus.mkdir(exist_ok=True)
for name, data in seeds.items():
    assert all(0 <= b < 256 for b in data), name
    (corpus / name).write_bytes(bytes(data))
