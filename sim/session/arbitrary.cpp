// The arbitrary kind of session: one byte picks the next step, the following bytes its
// arguments. The first sixteen steps are the plain calls with any argument; the rest are the
// host's frame loop and the driver's and the route's multi-call actions, so that short inputs
// reach deep states (cab signalling, ATO runs, heavy rain). The committed fuzz corpus is written
// in this format (fuzz/make_seeds.py): a change of it needs the seeds written again.
#include <cmath>
#include <iterator>
#include <limits>

#include "plugin/channels.h"
#include "plugin/confload.h"
#include "sim/compat/numbers.h"
#include "sim/session/call.h"
#include "sim/session/host_step.h"

namespace cabsim {

namespace {

enum class Op : uint8_t {
    Load, Dispose, Version, VehicleSpec, Initialize, Elapse, Power, Brake, Reverser, KeyDown, KeyUp, Horn,
    DoorOpen, DoorClose, Signal, Beacon,
    Drive,      // n frames of a host loop, the train moving under the returned handles
    Tap,        // a key down and up
    AtoStart,   // driver: handles to neutral, station beacon, select, doors, start key
    CabEntry,   // route: line speed and movement authority
    Weather,    // route and driver: rain beacon, wiper switched up
    Boot,       // host: load, vehicle record, initialise
    SelfTest,   // driver: keys 5 and 6 held at standstill for up to 7.5 s, then released
};

// Several byte values map to the frequent steps.
constexpr Op kSteps[32] = {
    Op::Load,     Op::Dispose,   Op::Version,  Op::VehicleSpec, Op::Initialize, Op::Elapse,
    Op::Elapse,   Op::Elapse,    Op::Power,    Op::Brake,       Op::Reverser,   Op::KeyDown,
    Op::KeyDown,  Op::KeyUp,     Op::KeyUp,    Op::Horn,        Op::DoorOpen,   Op::DoorClose,
    Op::Signal,   Op::Beacon,    Op::Beacon,   Op::Drive,       Op::Drive,      Op::Drive,
    Op::Drive,    Op::Tap,       Op::AtoStart, Op::CabEntry,    Op::Weather,    Op::Boot,
    Op::SelfTest, Op::Drive,
};

constexpr int32_t OptionDefault(cabsignal::OptionId id) {
    for (const cabsignal::OptionRow& row : cabsignal::kOptions)
        if (row.id == id) return row.value;
    return 0;
}
// The driver raises the wiper with the key a library without a configuration file listens to.
constexpr int32_t kWiperUpKey = OptionDefault(cabsignal::optWiperUpKey);

}  // namespace

// ---- arguments ------------------------------------------------------------------------------

uint32_t Session::Raw32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | U8();
    return v;
}

// Half of them small (keys, aspects, beacon types, notches, data digits), then the edges, then
// any 32 bits.
int32_t Session::AnyInt() {
    const uint8_t s = U8();
    if (s < 128) return s % 24 - 2;
    if (s < 192) return kInterestingInts[U8() % std::size(kInterestingInts)];
    return static_cast<int32_t>(Raw32());
}

float Session::AnyFloat() {
    const uint8_t s = U8();
    if (s < 112) return static_cast<float>(static_cast<int8_t>(U8())) * 0.5f;
    if (s < 176) return kInterestingFloats[U8() % std::size(kInterestingFloats)];
    if (s < 208) return static_cast<float>(U8()) * 40.0f;
    return compat::BitCast<float>(Raw32());
}

// Positions near the correction windows, the edges, behind the origin, or any 64 bits.
double Session::AnyDouble() {
    const uint8_t s = U8();
    if (s < 96) {
        const uint8_t hundreds = U8();
        return 102000.0 + 100.0 * hundreds + 0.25 * U8();
    }
    if (s < 176) return kInterestingDoubles[U8() % std::size(kInterestingDoubles)];
    if (s < 208) return -static_cast<double>(U8()) * 3.0;
    const uint64_t high = Raw32();
    return compat::BitCast<double>(high << 32 | Raw32());
}

// An array for the next frame: none, one of the three, or the one the next panel is not.
int Session::ArbitraryArray(uint8_t choice) const {
    switch (choice % 5) {
        case 0: return -1;
        case 4: return nextPanel_ == 0 ? 2 : 0;
        default: return choice % 5 - 1;
    }
}

// ---- steps ----------------------------------------------------------------------------------

// A frame with whatever a host may pass: clock jumps and reversals, non-finite and huge vehicle
// values, new, repeated or null array addresses.
void Session::ArbitraryFrame() {
    const uint8_t f = U8();
    switch (f & 7) {
        case 0: break;  // the same time again
        case 1: st_.time = Later(st_.time, U8()); break;
        case 2: st_.time = Later(st_.time, 20); break;
        case 3: st_.time = Later(st_.time, 16u + 4u * U8()); break;
        case 4: {  // backwards
            const uint32_t high = U8();
            st_.time = Later(st_.time, 0u - (1u + 256u * high + U8()));
            break;
        }
        case 5: st_.time = Later(st_.time, 1000u * U8()); break;
        case 6: st_.time = static_cast<int32_t>(Raw32()); break;
        case 7: st_.time = std::numeric_limits<int32_t>::max() - U8(); break;  // about to wrap
    }
    if (f & 8) st_.speed = (U8() & 1) ? 0.0f : AnyFloat();
    if (f & 16) st_.location = (U8() & 1) ? st_.location + AnyFloat() : AnyDouble();
    if (f & 32) st_.brakeCylinderPressure = AnyFloat();
    if (f & 64) {
        const uint8_t c = U8();
        nextPanel_ = ArbitraryArray(c);
        nextSound_ = ArbitraryArray(static_cast<uint8_t>(c >> 3));
    }
    if (f & 128)
        for (float& r : st_.reserved) r = AnyFloat();
    ElapseNow();
}

// The host holds the train at rest where it is, or at the origin where that is no place.
void Session::StandStill() {
    if (!std::isfinite(st_.speed) || !std::isfinite(st_.location)) st_.location = 0.0;
    st_.speed = 0.0f;
}

void Session::ArbitraryStep() {
    using namespace cabsignal;
    switch (kSteps[U8() % 32]) {
        case Op::Load: Call("Load", [&] { plugin_.Load(); }); break;
        case Op::Dispose: Call("Dispose", [&] { plugin_.Dispose(); }); break;
        case Op::Version: Call("GetPluginVersion", [&] { version_ = plugin_.GetPluginVersion(); }); break;
        case Op::VehicleSpec: {
            const int32_t brake = AnyInt(), power = AnyInt(), ats = AnyInt(), b67 = AnyInt(), cars = AnyInt();
            vehicleRecord_ = ATS_VEHICLESPEC{brake, power, {ats, b67, cars}};
            vehicleSent_ = true;
            Call("SetVehicleSpec", [&] { plugin_.SetVehicleSpec(vehicleRecord_); });
            break;
        }
        case Op::Initialize:
            arg_ = AnyInt();
            Call("Initialize", [&] { plugin_.Initialize(arg_); });
            break;
        case Op::Elapse: ArbitraryFrame(); break;
        case Op::Power: Power(AnyInt()); break;
        case Op::Brake: Brake(AnyInt()); break;
        case Op::Reverser: Reverser(AnyInt()); break;
        case Op::KeyDown: Key(AnyInt(), true); break;
        case Op::KeyUp: Key(AnyInt(), false); break;
        case Op::Horn:
            arg_ = AnyInt();
            Call("HornBlow", [&] { plugin_.HornBlow(arg_); });
            break;
        case Op::DoorOpen: Call("DoorOpen", [&] { plugin_.DoorOpen(); }); break;
        case Op::DoorClose: Call("DoorClose", [&] { plugin_.DoorClose(); }); break;
        case Op::Signal: Signal(AnyInt()); break;
        case Op::Beacon: {
            const int32_t type = AnyInt(), signal = AnyInt();
            const float distance = AnyFloat();
            const int32_t data = (U8() & 3) == 0 ? AheadMetre(static_cast<int32_t>(U8()) * 16 - 200) : AnyInt();
            Beacon(ATS_BEACONDATA{type, signal, distance, data});
            break;
        }
        case Op::Drive: {
            static constexpr int32_t kGaps[8] = {20, 20, 16, 33, 50, 100, 10, 500};
            const uint8_t b = U8();
            int frames = 1 + (b >> 3);   // 1 to 32
            if (U8() & 1) frames *= 8;   // up to 256: long enough for a run
            for (int i = 0; i < frames && !Done(); ++i) Frame(kGaps[b & 7]);
            break;
        }
        case Op::Tap: {
            const int32_t key = AnyInt();
            Key(key, true);
            Key(key, false);
            break;
        }
        case Op::AtoStart: {
            StandStill();
            Reverser(1);
            Power(0);
            Brake(0);
            // The station beacon also ends the authority at its own position: mostly 150 m past
            // the stop, one time in four where the train stands, so that it waits there.
            const uint8_t b = U8();
            const int32_t ahead = 50 + 20 * b;
            const float end = (b & 3) == 3 ? 0.0f : static_cast<float>(ahead + 150);
            Beacon(ATS_BEACONDATA{kBeaconSection, 0, end, AheadMetre(ahead)});
            // The driver selects the ATO unless the cab shows it selected already.
            const bool selected = framePanel_ >= 0 && arrays_[framePanel_][kPanelAtoSelected] == 1;
            if (!selected) {
                Key(kKeyAtoSelect, true);
                Key(kKeyAtoSelect, false);
            }
            Call("DoorOpen", [&] { plugin_.DoorOpen(); });
            Call("DoorClose", [&] { plugin_.DoorClose(); });
            Frame(20);
            Key(kKeyAtoStart, true);
            Key(kKeyAtoStart, false);
            // Up to 40 s of the run: long enough to reach cruise, a hold or the stop.
            const int frames = 32 * (U8() % 64);
            for (int i = 0; i < frames && !Done(); ++i) Frame(20);
            break;
        }
        case Op::CabEntry: {
            // Steps of 5 km/h lower the line speed under a running ATO without a trip.
            static constexpr int32_t kLineSpeeds[8] = {40, 55, 60, 65, 75, 80, 85, 120};
            const uint8_t b = U8();
            Beacon(ATS_BEACONDATA{kBeaconLineSpeed, 0, 0.0f, kLineSpeeds[b & 7]});
            Beacon(ATS_BEACONDATA{kBeaconAuthority, 0, 100.0f + 40.0f * U8(), (b >> 3) % 10});
            Signal(U8() % 8);
            break;
        }
        case Op::Weather: {
            const uint8_t b = U8();
            Beacon(ATS_BEACONDATA{kBeaconRain, 0, 0.0f, b % 102});  // 101 is outside the range
            for (int i = 0; i <= (b >> 7); ++i) {
                Key(kWiperUpKey, true);
                Key(kWiperUpKey, false);
            }
            break;
        }
        case Op::Boot:
            Call("Load", [&] { plugin_.Load(); });
            vehicleRecord_ = ATS_VEHICLESPEC{plan_.vehicle.brake, plan_.vehicle.power, {0, 0, 0}};
            vehicleSent_ = true;
            Call("SetVehicleSpec", [&] { plugin_.SetVehicleSpec(vehicleRecord_); });
            arg_ = 1;
            Call("Initialize", [&] { plugin_.Initialize(1); });
            break;
        case Op::SelfTest: {
            const uint8_t b = U8();
            StandStill();
            Key(kKeyTestA, true);
            Key(kKeyTestB, true);
            for (int i = 0; i < 25 * (b % 16) && !Done(); ++i) Frame(20);
            const int32_t first = (b & 16) ? kKeyTestA : kKeyTestB;
            Key(first, false);
            Key(first == kKeyTestA ? kKeyTestB : kKeyTestA, false);
            break;
        }
    }
}

}  // namespace cabsim
