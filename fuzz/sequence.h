// Drives the core with arbitrary sequences of host calls and checks, after every call, the
// properties that must hold whatever the host does. One decoder turns a byte stream into calls;
// the fuzzer feeds it the fuzz input, the seeded random-sequence test feeds it a PRNG stream.
//
// Invariants checked after every call:
//  - nothing is written outside the 256 entries of a host array (guard entries on both sides),
//    and nothing is written into a host array the plug-in is not using;
//  - the arrays in use are the plug-in's reserve or the ones the last frame passed;
//  - 0 <= unusedDrops <= optDropCount <= 256;
//  - the protection mode is one of its codes, the ATO phases are within their ranges;
//  - after a frame: brake and power are the driver's last notch, the last value returned, or one
//    of the fixed notches; the reverser is the driver's last position; constantSpeed is 0.
#pragma once

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

#include "autodrive/autodrive.h"
#include "plugin/atsplugin.h"
#include "plugin/confload.h"
#include "protection/protection.h"
#include "sim/compat/numbers.h"
#include "sim/session/host_array.h"
#include "sim/session/values.h"
#include "sim/vehicle/vehicle.h"
#include "windshield/windshield.h"

namespace cabsignal::fuzz {

// ---- the calls the decoder knows ------------------------------------------------------------

// One byte picks the next step. The first sixteen are the plain entry points; the rest are
// the host's frame loop and a driver's or a route's multi-call actions, so that deep states
// (cab signalling, ATO runs, heavy rain) are reached from short inputs.
enum Op : uint8_t {
    kOpLoad,
    kOpDispose,
    kOpVersion,
    kOpVehicleSpec,
    kOpInitialize,
    kOpElapse,
    kOpPower,
    kOpBrake,
    kOpReverser,
    kOpKeyDown,
    kOpKeyUp,
    kOpHorn,
    kOpDoorOpen,
    kOpDoorClose,
    kOpSignal,
    kOpBeacon,
    kOpDrive,       // n frames of a host loop, the train moving under the returned handles
    kOpTap,         // key down and up
    kOpAtoStart,    // driver: handles to neutral, station beacon, select, doors, start key
    kOpCabEntry,    // route: line speed and movement authority
    kOpWeather,     // route and driver: rain beacon, wiper switched up
    kOpBoot,        // host: load, vehicle specification, initialise
    kOpSelfTest,    // driver: keys 5 and 6 held at standstill for up to 7.5 s, then released
    kOpCount
};

// Several byte values map to the frequent steps.
inline constexpr Op kOpTable[32] = {
    kOpLoad,    kOpDispose,  kOpVersion,  kOpVehicleSpec, kOpInitialize, kOpElapse,   kOpElapse,
    kOpElapse,  kOpPower,    kOpBrake,    kOpReverser,    kOpKeyDown,    kOpKeyDown,  kOpKeyUp,
    kOpKeyUp,   kOpHorn,     kOpDoorOpen, kOpDoorClose,   kOpSignal,     kOpBeacon,   kOpBeacon,
    kOpDrive,   kOpDrive,    kOpDrive,    kOpDrive,       kOpTap,        kOpAtoStart, kOpCabEntry,
    kOpWeather, kOpBoot,     kOpSelfTest, kOpDrive,
};

// ---- the host's arrays and the values drawn ---------------------------------------------

using cabsim::BufferSource;
using cabsim::GuardedArray;
using cabsim::kInterestingDoubles;
using cabsim::kInterestingFloats;
using cabsim::kInterestingInts;
using cabsim::RandomSource;
inline constexpr int kHostArrays = 3;

inline bool IsModeCode(int32_t m) {
    switch (m) {
        case 30: case 40: case 51: case 60: case 61: case 62: case 63: case 81: case 82: case 83:
        case 101: case 102: case 103: case 104: case 150: case 160: case 170: case 180:
            return true;
        default:
            return false;
    }
}

// ---- the host and its checks --------------------------------------------------------------

class Harness {
public:
    // Every sequence starts from the load-time state, as if the library had just been loaded.
    void Start() {
        ResetAllModules();
        for (int i = 0; i < kHostArrays; ++i) {
            arrays_[i].Fill(0x11111111 * (i + 1));
            std::memcpy(snapshot_[i], arrays_[i].data(), sizeof snapshot_[i]);
        }
        nextPanel_ = arrays_[0].data();
        nextSound_ = arrays_[1].data();
        lastPanel_ = lastSound_ = nullptr;
        st_ = ATS_VEHICLESTATE{};
        train_ = cabsim::VehicleModel(Train(), 0.0, 0);
        driverPower_ = driverBrake_ = driverReverser_ = 0;
        lastOut_ = HandleOutput{};
        out_ = HandleOutput{};
        calls_ = 0;
        failed_ = false;
        message_[0] = '\0';
    }

    // Called after every call that kept the invariants, to see what a sequence reaches.
    void SetObserver(void (*observer)()) { observer_ = observer; }

    bool failed() const { return failed_; }
    const char* message() const { return message_; }
    uint64_t calls() const { return calls_; }

    // Decodes steps from the source until it runs dry, a check fails or the budget is spent.
    template <class Source>
    void Run(Source& src, uint64_t maxCalls) {
        while (!failed_ && !src.done() && calls_ < maxCalls) Step(src, maxCalls);
    }

    template <class Source>
    void Step(Source& src, uint64_t maxCalls) {
        switch (kOpTable[src.u8() % 32]) {
            case kOpLoad: Call("Load", [] { Load(); }); break;
            case kOpDispose: Call("Dispose", [] { Dispose(); }); break;
            case kOpVersion: {
                int32_t v = 0;
                Call("GetPluginVersion", [&] { v = GetPluginVersion(); });
                if (!failed_ && v != kPluginVersion) Fail("GetPluginVersion", "version %d", v);
                break;
            }
            case kOpVehicleSpec: {
                ATS_VEHICLESPEC vehicle{Int(src), Int(src), {Int(src), Int(src), Int(src)}};
                Call("SetVehicleSpec", [&] { SetVehicleSpec(vehicle); });
                break;
            }
            case kOpInitialize: {
                const int32_t code = Int(src);
                Call("Initialize", [&] { Initialize(code); });
                break;
            }
            case kOpElapse: ArbitraryFrame(src); break;
            case kOpPower: Power(Int(src)); break;
            case kOpBrake: Brake(Int(src)); break;
            case kOpReverser: Reverser(Int(src)); break;
            case kOpKeyDown: Down(Int(src)); break;
            case kOpKeyUp: Up(Int(src)); break;
            case kOpHorn: {
                const int32_t type = Int(src);
                Call("HornBlow", [&] { HornBlow(type); });
                break;
            }
            case kOpDoorOpen: Call("DoorOpen", [] { DoorOpen(); }); break;
            case kOpDoorClose: Call("DoorClose", [] { DoorClose(); }); break;
            case kOpSignal: {
                const int32_t aspect = Int(src);
                Call("SetSignal", [&] { SetSignal(aspect); });
                break;
            }
            case kOpBeacon: {
                const int32_t type = Int(src);
                const int32_t signal = Int(src);
                const float distance = Float(src);
                const int32_t data = (src.u8() & 3) == 0 ? RouteMetre(src) : Int(src);
                Beacon(ATS_BEACONDATA{type, signal, distance, data});
                break;
            }
            case kOpDrive: {
                static constexpr int32_t kGaps[8] = {20, 20, 16, 33, 50, 100, 10, 500};
                const uint8_t b = src.u8();
                const int32_t gap = kGaps[b & 7];
                int frames = 1 + (b >> 3);                     // 1 to 32
                if (src.u8() & 1) frames *= 8;                 // up to 256: long enough for a run
                for (int i = 0; i < frames && !failed_ && calls_ < maxCalls; ++i) DriveFrame(gap);
                break;
            }
            case kOpTap: {
                const int32_t key = Int(src);
                Down(key);
                Up(key);
                break;
            }
            case kOpAtoStart: {
                if (!std::isfinite(st_.speed) || !std::isfinite(st_.location)) Heal();
                st_.speed = 0.0f;
                Reverser(1);
                Power(0);
                Brake(0);
                // The station beacon also ends the authority at its own position: mostly 150 m
                // past the stop, one time in four where the train stands, so that it waits there.
                const uint8_t b = src.u8();
                const int32_t ahead = 50 + 20 * b;
                const float end = (b & 3) == 3 ? 0.0f : static_cast<float>(ahead + 150);
                Beacon(ATS_BEACONDATA{2, 0, end, AheadMetre(ahead)});
                if (!ato.atomode) {
                    Down(kKeyAtoSelect);
                    Up(kKeyAtoSelect);
                }
                Call("DoorOpen", [] { DoorOpen(); });
                Call("DoorClose", [] { DoorClose(); });
                DriveFrame(20);
                Down(kKeyAtoStart);
                Up(kKeyAtoStart);
                // Up to 40 s of the run: long enough to reach cruise, a hold or the stop.
                const int frames = 32 * (src.u8() % 64);
                for (int i = 0; i < frames && !failed_ && calls_ < maxCalls; ++i) DriveFrame(20);
                break;
            }
            case kOpCabEntry: {
                // Steps of 5 km/h lower the line speed under a running ATO without a trip.
                static constexpr int32_t kLineSpeeds[8] = {40, 55, 60, 65, 75, 80, 85, 120};
                const uint8_t b = src.u8();
                Beacon(ATS_BEACONDATA{11, 0, 0.0f, kLineSpeeds[b & 7]});
                Beacon(ATS_BEACONDATA{1, 0, 100.0f + 40.0f * src.u8(), (b >> 3) % 10});
                const int32_t aspect = src.u8() % 8;
                Call("SetSignal", [&] { SetSignal(aspect); });
                break;
            }
            case kOpWeather: {
                const uint8_t b = src.u8();
                Beacon(ATS_BEACONDATA{21, 0, 0.0f, b % 102});  // 101 is outside the range
                for (int i = 0; i <= (b >> 7); ++i) {
                    const int32_t key = gOpts[optWiperUpKey];
                    Down(key);
                    Up(key);
                }
                break;
            }
            case kOpSelfTest: {
                const uint8_t b = src.u8();
                if (!std::isfinite(st_.speed) || !std::isfinite(st_.location)) Heal();
                st_.speed = 0.0f;
                Down(kKeyTestA);
                Down(kKeyTestB);
                for (int i = 0; i < 25 * (b % 16) && !failed_ && calls_ < maxCalls; ++i) DriveFrame(20);
                const int32_t first = (b & 16) ? kKeyTestA : kKeyTestB;
                Up(first);
                Up(first == kKeyTestA ? kKeyTestB : kKeyTestA);
                break;
            }
            case kOpBoot:
                Call("Load", [] { Load(); });
                Call("SetVehicleSpec", [] { SetVehicleSpec(ATS_VEHICLESPEC{8, 5, {0, 0, 0}}); });
                Call("Initialize", [] { Initialize(1); });
                break;
            case kOpCount: break;
        }
    }

    // Single entry points with their checks, for scripted use.
    void Power(int32_t n) {
        driverPower_ = n;
        Call("SetPower", [&] { SetPower(n); });
    }
    void Brake(int32_t n) {
        driverBrake_ = n;
        Call("SetBrake", [&] { SetBrake(n); });
    }
    void Reverser(int32_t r) {
        driverReverser_ = r;
        Call("SetReverser", [&] { SetReverser(r); });
    }
    void Down(int32_t key) { Call("KeyDown", [&] { KeyDown(key); }); }
    void Up(int32_t key) { Call("KeyUp", [&] { KeyUp(key); }); }
    void Beacon(const ATS_BEACONDATA& b) { Call("SetBeaconData", [&] { SetBeaconData(b); }); }

    // One frame of a host loop: the clock advances by `gap`, the train moves under the handles
    // the plug-in returned last, from where the host last reported it.
    void DriveFrame(int32_t gap) {
        if (!std::isfinite(st_.speed) || !std::isfinite(st_.location) || std::fabs(st_.speed) > 400.0f)
            Heal();
        if (st_.location != train_.Position() || st_.speed != train_.Speed())
            train_.Place(st_.location, st_.speed);
        train_.Step(gap / 1000.0, out_.brake, out_.power, driverReverser_);
        st_.location = train_.Position();
        st_.speed = train_.Speed();
        st_.brakeCylinderPressure = train_.Pressure();
        Advance(static_cast<uint32_t>(gap));
        Frame();
    }

private:
    // ---- argument decoding ----
    template <class Source>
    static int32_t Int(Source& src) {
        const uint8_t s = src.u8();
        if (s < 128) return s % 24 - 2;  // keys, aspects, beacon types, notches, data digits
        if (s < 192) return kInterestingInts[src.u8() % std::size(kInterestingInts)];
        return static_cast<int32_t>(Raw32(src));
    }
    template <class Source>
    static float Float(Source& src) {
        const uint8_t s = src.u8();
        if (s < 112) return static_cast<float>(static_cast<int8_t>(src.u8())) * 0.5f;
        if (s < 176) return kInterestingFloats[src.u8() % std::size(kInterestingFloats)];
        if (s < 208) return static_cast<float>(src.u8()) * 40.0f;
        return FromBits(Raw32(src));
    }
    template <class Source>
    static double Double(Source& src) {
        const uint8_t s = src.u8();
        if (s < 96) return 102000.0 + 100.0 * src.u8() + 0.25 * src.u8();
        if (s < 176) return kInterestingDoubles[src.u8() % std::size(kInterestingDoubles)];
        if (s < 208) return -static_cast<double>(src.u8()) * 3.0;
        return FromBits64(static_cast<uint64_t>(Raw32(src)) << 32 | Raw32(src));
    }
    template <class Source>
    int32_t RouteMetre(Source& src) {
        return AheadMetre(static_cast<int32_t>(src.u8()) * 16 - 200);
    }
    int32_t AheadMetre(int32_t ahead) const {
        const double here = std::isfinite(st_.location) ? st_.location : 0.0;
        return TruncToInt(here + ahead);
    }
    template <class Source>
    static uint32_t Raw32(Source& src) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | src.u8();
        return v;
    }
    static float FromBits(uint32_t b) { return cabsim::compat::BitCast<float>(b); }
    static double FromBits64(uint64_t b) { return cabsim::compat::BitCast<double>(b); }

    void Advance(uint32_t ms) { st_.time = static_cast<int32_t>(static_cast<uint32_t>(st_.time) + ms); }
    void Heal() {
        st_.speed = 0.0f;
        st_.location = 0.0;
    }

    int32_t* PickArray(uint8_t c) {
        switch (c % 5) {
            case 0: return nullptr;
            case 4: return nextPanel_ == arrays_[0].data() ? arrays_[2].data() : arrays_[0].data();
            default: return arrays_[c % 5 - 1].data();
        }
    }

    // A frame with whatever the host may pass: clock jumps and reversals, non-finite and huge
    // vehicle values, new, repeated or null array addresses.
    template <class Source>
    void ArbitraryFrame(Source& src) {
        const uint8_t f = src.u8();
        switch (f & 7) {
            case 0: break;  // the same time again
            case 1: Advance(src.u8()); break;
            case 2: Advance(20); break;
            case 3: Advance(16u + 4u * src.u8()); break;
            case 4: {  // backwards
                const uint32_t back = 1u + 256u * src.u8() + src.u8();
                Advance(0u - back);
                break;
            }
            case 5: Advance(1000u * src.u8()); break;
            case 6: st_.time = static_cast<int32_t>(Raw32(src)); break;
            case 7: st_.time = std::numeric_limits<int32_t>::max() - src.u8(); break;  // about to wrap
        }
        if (f & 8) st_.speed = (src.u8() & 1) ? 0.0f : Float(src);
        if (f & 16) st_.location = (src.u8() & 1) ? st_.location + Float(src) : Double(src);
        if (f & 32) st_.brakeCylinderPressure = Float(src);
        if (f & 64) {
            const uint8_t c = src.u8();
            nextPanel_ = PickArray(c);
            nextSound_ = PickArray(static_cast<uint8_t>(c >> 3));
        }
        if (f & 128)
            for (float& r : st_.reserved) r = Float(src);
        Frame();
    }

    void Frame() {
        const ATS_VEHICLESTATE st = st_;
        Call("Elapse", [&] { out_ = Elapse(st, nextPanel_, nextSound_); });
        if (failed_) return;
        CheckHandles();
        lastOut_ = out_;
    }

    // ---- checks ----
    template <class F>
    void Call(const char* what, F&& f) {
        if (failed_) return;
        for (int i = 0; i < kHostArrays; ++i)
            if (InUse(arrays_[i].data())) std::memcpy(snapshot_[i], arrays_[i].data(), sizeof snapshot_[i]);
        ++calls_;
        f();
        if (std::strcmp(what, "Elapse") == 0) {
            // The frame has now adopted (or dropped) the addresses it was given.
            lastPanel_ = nextPanel_;
            lastSound_ = nextSound_;
        }
        CheckState(what);
        if (observer_ != nullptr && !failed_) observer_();
    }

    bool InUse(const int32_t* a) const { return a == frame.gPanel || a == frame.gSound; }

    void CheckState(const char* what) {
        for (int i = 0; i < kHostArrays; ++i) {
            if (!arrays_[i].GuardsIntact()) return Fail(what, "write outside host array %d", i);
            if (!InUse(arrays_[i].data()) &&
                std::memcmp(snapshot_[i], arrays_[i].data(), sizeof snapshot_[i]) != 0)
                return Fail(what, "write into host array %d, which is not in use", i);
        }
        if (frame.gPanel != frame.memPanelReserve && (frame.gPanel == nullptr || frame.gPanel != lastPanel_))
            return Fail(what, "panel array in use is neither the reserve nor the last one passed");
        if (frame.gSound != frame.memSoundReserve && (frame.gSound == nullptr || frame.gSound != lastSound_))
            return Fail(what, "sound array in use is neither the reserve nor the last one passed");
        const int32_t count = gOpts[optDropCount];
        if (count < 0 || count > kChannelCount) return Fail(what, "optDropCount %d", count);
        if (shield.unusedDrops < 0 || shield.unusedDrops > count)
            return Fail(what, "unusedDrops %d outside 0..%d", shield.unusedDrops, count);
        if (!IsModeCode(prot.trainmode)) return Fail(what, "trainmode %d", prot.trainmode);
        const int32_t run = ato.atorun;
        if (run < 0 || (run > 4 && run != 9)) return Fail(what, "atorun %d", run);
        if (ato.atostate < 0 || ato.atostate > 2) return Fail(what, "atostate %d", ato.atostate);
        if (ato.dvsmode < 0 || ato.dvsmode > 4) return Fail(what, "dvsmode %d", ato.dvsmode);
    }

    void CheckHandles() {
        const int32_t b = out_.brake, p = out_.power;
        const bool brakeOk = b == driverBrake_ || b == lastOut_.brake || b == 0 || b == 1 || (b >= 3 && b <= 9);
        const bool powerOk = p == driverPower_ || p == lastOut_.power || p == 0 || p == 2 || p == 3 || p == 4;
        if (!brakeOk) return Fail("Elapse", "brake %d (driver %d, last %d)", b, driverBrake_, lastOut_.brake);
        if (!powerOk) return Fail("Elapse", "power %d (driver %d, last %d)", p, driverPower_, lastOut_.power);
        if (out_.reverser != driverReverser_)
            return Fail("Elapse", "reverser %d, driver's %d", out_.reverser, driverReverser_);
        if (out_.constantSpeed != 0) return Fail("Elapse", "constantSpeed %d", out_.constantSpeed);
    }

    __attribute__((format(printf, 3, 4))) void Fail(const char* what, const char* fmt, ...) {
        failed_ = true;
        const int n = std::snprintf(message_, sizeof message_, "after %s (call %llu, t=%d, mode %d): ", what,
                                    static_cast<unsigned long long>(calls_), st_.time, prot.trainmode);
        if (n > 0 && static_cast<size_t>(n) < sizeof message_) {
            va_list args;
            va_start(args, fmt);
            std::vsnprintf(message_ + n, sizeof message_ - static_cast<size_t>(n), fmt, args);
            va_end(args);
        }
    }

    // The battery's vehicle: eight service notches, five power notches.
    static const cabsim::Vehicle& Train() {
        static const cabsim::Vehicle train = cabsim::SessionTrain(8, 5);
        return train;
    }

    GuardedArray arrays_[kHostArrays];
    int32_t snapshot_[kHostArrays][kChannelCount];
    int32_t* nextPanel_ = nullptr;  // what the host passes at its next frame
    int32_t* nextSound_ = nullptr;
    const int32_t* lastPanel_ = nullptr;  // what it passed at its last frame
    const int32_t* lastSound_ = nullptr;
    ATS_VEHICLESTATE st_{};
    cabsim::VehicleModel train_{Train(), 0.0, 0};
    int32_t driverPower_ = 0, driverBrake_ = 0, driverReverser_ = 0;
    HandleOutput out_{}, lastOut_{};
    uint64_t calls_ = 0;
    bool failed_ = false;
    char message_[256] = {};
    void (*observer_)() = nullptr;
};

}  // namespace cabsignal::fuzz
