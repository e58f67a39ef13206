#!/usr/bin/env python3
"""Records the call logs in calllogs/ by driving a native build of the library in a closed loop:
a small vehicle model applies the handles the library returns, a scripted driver and route act
on the train, and every call goes into the log. The logs are committed; rerun this only to change
what they exercise.

    make_calllogs.py <libcabsignal.so> <output dir>

No rain beacons: the drops are random, so a log with them does not replay to one trace."""

import _ctypes
import ctypes
import math
import os
import struct
import sys


class VehicleSpec(ctypes.Structure):
    _fields_ = [("brakeNotchCount", ctypes.c_int32), ("powerNotchCount", ctypes.c_int32),
                ("reserved", ctypes.c_int32 * 3)]


class VehicleState(ctypes.Structure):
    _fields_ = [("location", ctypes.c_double), ("speed", ctypes.c_float), ("time", ctypes.c_int32),
                ("brakeCylinderPressure", ctypes.c_float), ("reserved", ctypes.c_float * 5)]


class BeaconData(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int32), ("signal", ctypes.c_int32), ("distance", ctypes.c_float),
                ("data", ctypes.c_int32)]


class HandleOutput(ctypes.Structure):
    _fields_ = [("brake", ctypes.c_int32), ("power", ctypes.c_int32), ("reverser", ctypes.c_int32),
                ("constantSpeed", ctypes.c_int32)]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def hex64(x):
    return struct.pack(">d", x).hex()


def hex32(x):
    return struct.pack(">f", x).hex()


Panel = ctypes.c_int32 * 256


class Run:
    """One library load: the vehicle, the host arrays, the route and the log."""

    FRAME_MS = (33, 33, 34)  # a 30 frames-per-second host

    def __init__(self, lib_path, location, time_ms):
        self.lib = ctypes.CDLL(os.path.abspath(lib_path), mode=os.RTLD_LOCAL)
        self.lib.Elapse.restype = HandleOutput
        self.lib.Elapse.argtypes = [VehicleState, ctypes.c_void_p, ctypes.c_void_p]
        self.lib.GetPluginVersion.restype = ctypes.c_int32
        self.lib.SetVehicleSpec.argtypes = [VehicleSpec]
        self.lib.SetBeaconData.argtypes = [BeaconData]
        self.log = ["cabsignal-calls 1"]
        self.buffers = {1: Panel(), 2: Panel(), 3: Panel()}
        self.panel_id, self.sound_id = 1, 2
        self.location = location
        self.v = 0.0  # m/s
        self.time = time_ms
        self.pressure = 0.0
        self.frame_no = 0
        self.out = HandleOutput(0, 0, 0, 0)
        self.route = []  # (position, type, signal, data, distance ahead), sorted
        self.power = None  # the host reports the handles once at the start, whatever they are
        self.brake = None

    # --- calls, each logged exactly as made ---------------------------------------------------
    def call(self, name, *args):
        self.log.append(" ".join([name] + [str(a) for a in args]))
        getattr(self.lib, name)(*args)

    def boot(self, init_first=False):
        self.call("Load")
        self.log.append("GetPluginVersion")
        assert self.lib.GetPluginVersion() == 0x00020000
        if init_first:
            self.call("Initialize", 1)
        self.log.append("SetVehicleSpec 8 5 0 0 0")
        self.lib.SetVehicleSpec(VehicleSpec(8, 5, (0, 0, 0)))
        if not init_first:
            self.call("Initialize", 0)

    def handles(self, power=None, brake=None):
        if power is not None and power != self.power:
            self.power = power
            self.call("SetPower", power)
        if brake is not None and brake != self.brake:
            self.brake = brake
            self.call("SetBrake", brake)

    def beacon(self, btype, signal, distance, data):
        d = f32(distance)
        self.log.append(f"SetBeaconData {btype} {signal} {hex32(d)} {data}")
        self.lib.SetBeaconData(BeaconData(btype, signal, d, data))

    def place(self, position, btype, signal, data, ahead=0.0):
        self.route.append((position, btype, signal, data, ahead))
        self.route.sort()

    # --- the train ----------------------------------------------------------------------------
    def kmh(self):
        return f32(self.v * 3.6)

    def frame(self):
        dt = self.FRAME_MS[self.frame_no % 3]
        self.frame_no += 1
        b, p = self.out.brake, self.out.power
        decel = 1.3 if b >= 9 else 0.11 * b
        accel = 0.22 * p if b == 0 else 0.0
        if self.v > 0.0:
            accel -= 0.015 + 0.00004 * self.v * self.v
        self.v = max(0.0, self.v + (accel - decel) * dt / 1000.0)
        before = self.location
        self.location += self.v * dt / 1000.0
        self.time += dt
        target = 440.0 if b >= 9 else 50.0 * b
        self.pressure += (target - self.pressure) * min(1.0, dt / 400.0)
        while self.route and self.route[0][0] <= self.location and self.route[0][0] > before - 1e-9:
            _, btype, signal, data, ahead = self.route.pop(0)
            self.beacon(btype, signal, ahead, data)

        speed = 0.0 if self.v == 0.0 else f32(self.v * 3.6)
        pressure = f32(self.pressure)
        self.log.append(f"Elapse {hex64(self.location)} {hex32(speed)} {self.time} {hex32(pressure)} "
                        + " ".join([hex32(0.0)] * 5) + f" {self.panel_id} {self.sound_id}")
        state = VehicleState(self.location, speed, self.time, pressure, (0.0,) * 5)
        self.out = self.lib.Elapse(state, ctypes.addressof(self.buffers[self.panel_id]),
                                   ctypes.addressof(self.buffers[self.sound_id]))
        mode = self.buffers[self.panel_id][21]
        if os.environ.get("CALLLOG_VERBOSE") and mode != getattr(self, "shown", None):
            self.shown = mode
            print(f"  t={self.time} x={self.location:.1f} v={self.kmh():.1f} mode {mode} "
                  f"brake {self.out.brake} power {self.out.power}", file=sys.stderr)

    def wait(self, ms, driver=None):
        end = self.time + ms
        while self.time < end:
            if driver is not None:
                driver(self)
            self.frame()

    def until(self, done, driver, limit_ms):
        end = self.time + limit_ms
        while self.time < end and not done(self):
            driver(self)
            self.frame()
        assert done(self), f"did not get there by {self.time} (at {self.location:.1f} m)"

    def save(self, path):
        with open(path, "w", newline="\n") as f:
            f.write("\n".join(self.log) + "\n")
        print(f"{path}: {len(self.log)} calls, {self.frame_no} frames, ends at {self.location:.1f} m")


def cruise(want_kmh, stop_at=None):
    """A driver holding a speed, and braking to a stop point if there is one."""

    def drive(run):
        v = run.kmh()
        if stop_at is not None:
            left = stop_at - run.location
            need = run.v * run.v / (2.0 * max(left - 1.0, 0.5))
            if left < 1.0 or (run.v == 0.0 and left < 30.0):
                run.handles(power=0, brake=6)
                return
            if need > 0.35:
                run.handles(power=0, brake=min(8, max(1, math.ceil(need / 0.11))))
                return
            want = min(want_kmh, 3.6 * math.sqrt(0.5 * left) + 3.0)  # creep up to the mark
        else:
            want = want_kmh
        if v < want - 5.0:
            run.handles(power=4, brake=0)
        elif v < want - 1.5:
            run.handles(power=2, brake=0)
        elif v > want + 1.5:
            run.handles(power=0, brake=2)
        else:
            run.handles(power=0, brake=0)

    return drive


def hands_off(acknowledge_every_ms=30000):
    """The driver leaves the handles at rest while the automatic operation drives, and answers
    the vigilance lamp every so often."""
    state = {"next": None}

    def drive(run):
        run.handles(power=0, brake=0)
        if state["next"] is None:
            state["next"] = run.time + acknowledge_every_ms
        if run.time >= state["next"]:
            run.call("KeyDown", 8)
            run.call("KeyUp", 8)
            state["next"] = run.time + acknowledge_every_ms

    return drive


def stopped(run):
    return run.v == 0.0


def key(run, k, hold_ms=0, driver=None):
    run.call("KeyDown", k)
    if hold_ms:
        run.wait(hold_ms, driver)
    run.call("KeyUp", k)


def selftest_and_drive(lib):
    """Boot with Initialize before the vehicle specification, the full self-test, the ready sequence,
    then a manually driven run under cab signalling to a station stop."""
    run = Run(lib, 99230.0, 28800000)
    run.boot(init_first=True)
    run.call("DoorClose")
    run.call("SetReverser", 0)
    run.handles(power=0, brake=8)
    run.call("SetSignal", 0)
    run.wait(1000)
    run.call("KeyDown", 5)
    run.call("KeyDown", 6)
    run.wait(6000)
    run.call("KeyUp", 6)
    run.call("KeyUp", 5)
    run.wait(21000)  # brake test, indicator test, then restricted driving
    run.call("SetSignal", 6)
    key(run, 6, hold_ms=5500)  # ready sequence
    run.wait(8000)
    run.call("HornBlow", 1)
    key(run, 3)  # wiper up, nothing to release
    run.call("SetReverser", 1)

    run.place(99260.0, 11, 0, 70)
    run.place(99280.0, 1, 0, 1, 1420.0)  # authority to 100700
    run.place(100100.0, 2, 0, 2, 0.0)  # extension armed
    run.place(100200.0, 2, 0, 1, 1200.0)  # next section end announced
    run.place(100300.0, 1, 0, 1, 2320.0)  # authority to 102620, corrected to 102430
    run.place(101000.0, 6, 0, 0, 0.0)
    run.place(101200.0, 11, 0, 50102000, 0.0)  # 50 km/h from 102000
    run.place(101900.0, 2, 0, 102430, 530.0)  # station stop
    run.place(102000.0, 5, 0, 0, 0.0)  # approach indication
    run.place(102420.0, 5, 0, 1, 0.0)  # docking lamp

    run.until(lambda r: r.location > 99275.0, cruise(18.0), 60000)
    run.call("SetSignal", 5)
    run.until(lambda r: r.location > 100420.0, cruise(45.0), 120000)
    run.call("SetSignal", 6)
    run.until(lambda r: r.location > 101700.0, cruise(62.0), 200000)
    key(run, 4)  # wiper down on the way
    run.until(lambda r: r.location > 102000.0, cruise(48.0), 120000)
    run.until(lambda r: r.location > 102300.0 and stopped(r), cruise(45.0, stop_at=102430.0), 120000)
    run.wait(2000, cruise(0.0, stop_at=102430.0))
    run.call("DoorOpen")
    run.wait(12000)
    run.call("DoorClose")
    run.wait(3000)
    run.call("Dispose")
    return run


def ato_and_intervention(lib):
    """The automatic operation from one stop to the next, a fresh Initialize and a moved panel
    array in the middle of the run, then a manual overspeed, its intervention and the release."""
    run = Run(lib, 103900.0, 36000000)
    run.boot()
    run.call("DoorClose")
    run.call("SetReverser", 1)
    run.handles(power=0, brake=6)
    run.call("SetSignal", 6)
    run.wait(1500)
    run.beacon(11, 0, 0.0, 70)
    run.beacon(1, 0, 400.0, 0)  # authority to 104300, corrected to 104205
    run.beacon(2, 0, 305.0, 104205)  # the next stop
    run.wait(1000)
    run.call("KeyDown", 7)  # select the automatic operation at standstill
    run.call("KeyUp", 7)
    run.call("DoorOpen")
    run.wait(5000)
    run.call("DoorClose")
    run.wait(1000)
    run.handles(power=0, brake=0)
    run.wait(500)
    key(run, 0, hold_ms=300)  # start
    driver = hands_off()
    run.place(104000.0, 2, 0, 2, 0.0)
    run.until(lambda r: r.location > 103950.0, driver, 60000)
    run.until(lambda r: stopped(r), driver, 180000)
    run.wait(3000, driver)

    # The host re-initialises and hands the plug-in a new panel array.
    run.call("Initialize", 0)
    run.panel_id = 3
    run.wait(1000, driver)
    run.call("DoorOpen")
    run.wait(8000)
    run.call("DoorClose")
    run.call("KeyDown", 7)  # back to manual driving
    run.call("KeyUp", 7)
    run.beacon(1, 0, 1500.0, 0)  # authority well ahead
    run.beacon(11, 0, 0.0, 40)

    # A follow curve to a stop point the driver ignores: the intervention brakes the train to a
    # stand, key 3 releases it.
    run.place(run.location + 120.0, 12, 3, int(run.location) + 900, 300.0)
    run.until(lambda r: r.buffers[r.panel_id][21] == 10, cruise(60.0), 120000)
    run.until(stopped, lambda r: r.handles(power=0, brake=0), 60000)
    run.wait(2000)
    key(run, 3)
    run.wait(2000)
    run.call("KeyDown", 15)  # the emergency push-button, and back
    run.wait(1500)
    run.call("KeyDown", 15)
    run.wait(1500)
    run.call("Dispose")
    return run


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    lib, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for name, scenario in (("selftest_drive", selftest_and_drive), ("ato_intervention", ato_and_intervention)):
        run = scenario(lib)
        run.save(os.path.join(out, name + ".calls"))
        _ctypes.dlclose(run.lib._handle)  # the next scenario starts from a fresh load


if __name__ == "__main__":
    main()
