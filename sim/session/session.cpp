/*
 * Generates a session by drawing bytes from a value source and turning them into calls on the
 * target. Run makes the start-up calls and then repeats Step, which picks one action per pass: a
 * run of frames, a single call or a short scripted group; arbitrary sessions skip the start-up and
 * repeat ArbitraryStep. The state in st_ carries over from frame to frame, and the handles
 * returned by one Elapse move the train before the next. Arguments are stored in members before
 * each call is made, because the descriptions and the observers read them from there. The order of
 * the draws is part of the result: one extra draw shifts every later choice of the same seed.
 */
#include "sim/session/session.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "plugin/interface.h"
#include "sim/session/call.h"
#include "sim/session/host_step.h"

namespace cabsim {


const char* ValuesName(Values v) {
    switch (v) {
        case Values::Plausible: return "plausible values";
        case Values::Hostile: return "hostile values";
        case Values::TimeBackwards: return "the clock going backwards";
        case Values::Everything: return "hostile values and the clock going backwards";
        case Values::Arbitrary: return "arbitrary calls";
    }
    return "?";
}

// Doubles with each level: 1 gives 40000 calls, 3 gives 160000. The level must be at least 1,
// since a negative shift is undefined.
int64_t SessionCalls(int strictness) { return int64_t{40000} << (strictness - 1); }

// seeded_ is still built from the plan but not drawn from here. The target and the value source
// must both outlive the session.
Session::Session(CallTarget& target, const SessionPlan& plan, ValueSource& values)
    : plugin_(target), plan_(plan), seeded_(plan.seed), values_(&values) {
    FillArrays();
}

// Distinct contents, so that a write of any value into a stale array shows.
void Session::FillArrays() {
    // The fills are 0x11111111, 0x22222222 and 0x33333333; Fill also sets the guards.
    for (int a = 0; a < kArrays; ++a) arrays_[a].Fill(0x11111111 * (a + 1));
}

const char* Session::ArrayRole(int i) const {
    // An array passed in both roles reads as panel, as this test comes first. A role number of -1
    // matches no array.
    if (i == framePanel_) return "panel";
    if (i == frameSound_) return "sound";
    return "spare";
}

std::string Session::Describe() const {
    char text[256];
    DescribeTo(text, sizeof text);
    return text;
}

// Calls that take a record print its fields; the others print arg_ or nothing. Text that does not
// fit is cut at size.
void Session::DescribeTo(char* text, size_t size) const {
    if (frame_) {
        std::snprintf(text, size, "call %" PRId64 " Elapse(time %" PRId32 " ms, location %g m, speed %g km/h)",
                      call_, st_.time, st_.location, static_cast<double>(st_.speed));
    } else if (std::strcmp(name_, "SetBeaconData") == 0) {
        std::snprintf(text, size,
                      "call %" PRId64 " SetBeaconData(type %" PRId32 ", signal %" PRId32 ", distance %g, data %" PRId32
                      ") at host time %" PRId32 " ms",
                      call_, beacon_.type, beacon_.signal, static_cast<double>(beacon_.distance), beacon_.data, st_.time);
    } else if (std::strcmp(name_, "SetVehicleSpec") == 0) {
        std::snprintf(text, size, "call %" PRId64 " SetVehicleSpec(brake %" PRId32 ", power %" PRId32 ")", call_,
                      vehicleRecord_.brakeNotchCount, vehicleRecord_.powerNotchCount);
    } else {
        const cabsignal::ExportName* e = cabsignal::FindExport(name_);
        // A call without arguments leaves arg_ at the value of an earlier call, so it must not be
        // printed. A name that FindExport does not know takes the integer form.
        if (e != nullptr && e->arguments == cabsignal::Arguments::None)
            std::snprintf(text, size, "call %" PRId64 " %s() at host time %" PRId32 " ms", call_, name_,
                          st_.time);
        else
            std::snprintf(text, size, "call %" PRId64 " %s(%" PRId32 ") at host time %" PRId32 " ms", call_,
                          name_, arg_, st_.time);
    }
}

int64_t Session::Run(const std::vector<SessionObserver*>& observers) {
    // Only the address is kept, so the caller's vector has to live until Run returns.
    observers_ = &observers;
    if (plan_.values == Values::Arbitrary) {
        while (!Done() && !values_->done()) ArbitraryStep();
        return call_;
    }
    Call("Load", [&] { plugin_.Load(); });
    // Half the sessions send the vehicle record before Initialize, half after.
    vehicleRecord_ = ATS_VEHICLESPEC{plan_.vehicle.brake, plan_.vehicle.power, {plan_.vehicle.brake, 1, 1}};
    const bool recordFirst = U8() & 1;
    if (recordFirst) {
        Call("SetVehicleSpec", [&] { plugin_.SetVehicleSpec(vehicleRecord_); });
        // Set after the call, so observers of the first SetVehicleSpec still read vehicleSent() as
        // false.
        vehicleSent_ = true;
    }
    arg_ = 1;
    Call("Initialize", [&] { plugin_.Initialize(1); });
    if (!recordFirst) {
        Call("SetVehicleSpec", [&] { plugin_.SetVehicleSpec(vehicleRecord_); });
        vehicleSent_ = true;
    }
    while (!Done() && !values_->done()) Step();
    return call_;
}

// ---- values ---------------------------------------------------------------------------------

int32_t Session::PlausibleInt(int32_t lo, int32_t hi) {
    // Both bounds are included. For -200..2000 the span is 2201, so a draw of 4660 leaves 258 and
    // gives 58. Two bytes reach 65536 values, so a wider range would not be covered in full.
    const uint32_t span = static_cast<uint32_t>(hi - lo) + 1u;
    const uint32_t r = static_cast<uint32_t>(U8()) << 8 | U8();
    return lo + static_cast<int32_t>(r % span);
}

int32_t Session::HostileInt() {
    const uint8_t s = U8();
    // 160 of 256 draws take a table value; the rest build any 32-bit pattern from four bytes, the
    // first one highest.
    if (s < 160) return kInterestingInts[U8() % std::size(kInterestingInts)];
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | U8();
    return static_cast<int32_t>(v);
}

float Session::HostileFloat() { return kInterestingFloats[U8() % std::size(kInterestingFloats)]; }

double Session::HostileDouble() { return kInterestingDoubles[U8() % std::size(kInterestingDoubles)]; }

int32_t Session::AheadMetre(int32_t ahead) const {
    // The fallback to 0 keeps the cast below defined: a NaN, an infinity or a huge location does
    // not fit an int32_t, while anything under 1e9 plus a few thousand metres does.
    const double here = std::isfinite(st_.location) && std::fabs(st_.location) < 1e9 ? st_.location : 0.0;
    return static_cast<int32_t>(here + ahead);
}

// ---- calls ----------------------------------------------------------------------------------

void Session::ElapseNow() {
    frame_ = true;
    // The frame's array numbers change before the call, so an observer's Before already sees the
    // arrays this Elapse receives. A negative number passes null.
    framePanel_ = nextPanel_;
    frameSound_ = nextSound_;
    const ATS_VEHICLESTATE st = st_;
    int32_t* panel = framePanel_ < 0 ? nullptr : arrays_[framePanel_].data();
    int32_t* sound = frameSound_ < 0 ? nullptr : arrays_[frameSound_].data();
    Call("Elapse", [&] { out_ = plugin_.Elapse(st, panel, sound); });
}

// One frame of a host loop: the clock advances by `gapMs`, the train moves under the handles
// the plug-in returned last.
void Session::Frame(int32_t gapMs) {
    // A hostile frame may have reported the train elsewhere: the host goes on from there, or from
    // the origin at rest where that is no place a train can be.
    if (st_.location != train_.Position() || st_.speed != train_.Speed()) {
        // One bad value resets both: an infinite speed at 500 m puts the train at 0 m, at rest. A
        // NaN also gets here, since it compares unequal to everything.
        const bool sane = std::isfinite(st_.speed) && std::isfinite(st_.location) && std::fabs(st_.speed) <= 400.0f &&
                          std::fabs(st_.location) <= 1e8;
        train_.Place(sane ? st_.location : 0.0, sane ? st_.speed : 0.0);
    }
    // Must follow Place, because it overwrites location, speed and pressure from the train. The
    // reserved fields are not rewritten, so hostile values in them stay.
    HostStep(train_, st_, gapMs, out_, driverReverser_);
    ElapseNow();
}

// The train is not stepped; only the reported state changes, and each bit of f picks a field. With
// f = 2 the location shifts by a table float, with f = 18 it is replaced by a table double.
void Session::HostileFrame() {
    const uint8_t f = U8();
    if (f & 1) st_.speed = HostileFloat();
    if (f & 2) st_.location = (f & 16) ? HostileDouble() : st_.location + HostileFloat();
    if (f & 4) st_.brakeCylinderPressure = HostileFloat();
    if (f & 8)
        for (float& r : st_.reserved) r = HostileFloat();
    // A jump is at most 255000 ms, so the 2000000 ms margin keeps it from wrapping.
    if ((f & 32) && st_.time < std::numeric_limits<int32_t>::max() - 2000000) st_.time = Later(st_.time, 1000 * U8());
    ElapseNow();
}

// Only the clock changes; the train stays where it is. Cases 0 and 1 are relative and wrap through
// Later, while 2 and 3 set an absolute time, so case 2 after case 3 moves the clock forward.
void Session::BackwardsFrame() {
    const uint8_t f = U8();
    switch (f & 3) {
        case 0: st_.time = Later(st_.time, -1 - U8()); break;           // a little
        case 1: st_.time = Later(st_.time, -1000 * (1 + U8())); break;  // seconds
        case 2: st_.time = -static_cast<int32_t>(U8()) * 100; break;  // to before the start
        case 3: st_.time = std::numeric_limits<int32_t>::min() + U8(); break;  // as after a wrap
    }
    ElapseNow();
}

void Session::Power(int32_t n) {
    driverPower_ = n;
    arg_ = n;
    Call("SetPower", [&] { plugin_.SetPower(n); });
}
void Session::Brake(int32_t n) {
    driverBrake_ = n;
    arg_ = n;
    Call("SetBrake", [&] { plugin_.SetBrake(n); });
}
void Session::Reverser(int32_t n) {
    // Also used by HostStep to move the train, so a hostile value reaches the vehicle model as
    // well as the plug-in.
    driverReverser_ = n;
    arg_ = n;
    Call("SetReverser", [&] { plugin_.SetReverser(n); });
}
void Session::Key(int32_t code, bool down) {
    arg_ = code;
    if (down)
        Call("KeyDown", [&] { plugin_.KeyDown(code); });
    else
        Call("KeyUp", [&] { plugin_.KeyUp(code); });
}
void Session::Beacon(const ATS_BEACONDATA& b) {
    beacon_ = b;
    Call("SetBeaconData", [&] { plugin_.SetBeaconData(b); });
}
void Session::Signal(int32_t aspect) {
    arg_ = aspect;
    Call("SetSignal", [&] { plugin_.SetSignal(aspect); });
}

// The host moves one of its arrays: the next frame passes the spare one instead.
void Session::NewArray() {
    // The array numbers 0, 1 and 2 add up to 3, so with panel 0 and sound 1 the spare is 2. This
    // holds only while the two are different and neither is negative.
    const int spare = 3 - nextPanel_ - nextSound_;
    if (U8() & 1)
        nextPanel_ = spare;
    else
        nextSound_ = spare;
}

void Session::Step() {
    static constexpr int32_t kGaps[8] = {20, 20, 16, 33, 50, 100, 10, 20};
    static constexpr int32_t kBeaconTypes[8] = {1, 2, 5, 6, 11, 12, 21, 0};
    const NotchRanges& v = plan_.vehicle;
    // 14 of the 32 values run frames and each other value selects one action. Some actions make no
    // call, such as opening the doors of a moving train in a plausible session.
    const uint8_t op = U8() % 32;
    if (op < 14) {
        const uint8_t b = U8();
        // One byte gives both numbers: 101 means 1 + 37 = 38 frames, and its top three bits, 3,
        // select a gap of 33 ms.
        const int frames = 1 + b % 64;
        const int32_t gap = kGaps[b >> 5];
        for (int i = 0; i < frames && !Done(); ++i) {
            const uint8_t odd = U8();
            // The two ranges of odd do not overlap, so a session with both kinds gets about 24
            // hostile and 8 backwards frames in 256.
            if (hostile() && odd < 24)
                HostileFrame();
            else if (backwards() && odd >= 248)
                BackwardsFrame();
            else
                Frame(gap);
        }
        return;
    }
    switch (op) {
        case 14: Power(hostile() && U8() < 16 ? HostileInt() : PlausibleInt(0, v.power)); break;
        // Half of the plausible draws release the brake; the others spread over 0 to the emergency
        // notch, 9 on the battery's vehicle.
        case 15: Brake(hostile() && U8() < 16 ? HostileInt() : (U8() < 128 ? 0 : PlausibleInt(0, v.emergency()))); break;
        case 16: {
            static constexpr int32_t kReverser[4] = {1, 1, 0, -1};
            Reverser(hostile() && U8() < 16 ? HostileInt() : kReverser[U8() & 3]);
            break;
        }
        case 17: case 18: case 19: {
            // 17 presses and releases, 18 only presses and 19 only releases, so a key can stay
            // held or be released without a press.
            const int32_t code = hostile() && U8() < 64 ? HostileInt() : PlausibleInt(0, 15);
            if (op != 19) Key(code, true);
            if (op != 18) Key(code, false);
            break;
        }
        case 20:
            if (st_.speed == 0.0f || hostile()) Call("DoorOpen", [&] { plugin_.DoorOpen(); });
            break;
        case 21: Call("DoorClose", [&] { plugin_.DoorClose(); }); break;
        case 22: Signal(hostile() && U8() < 64 ? HostileInt() : PlausibleInt(0, 6)); break;
        case 23: {
            // A braced list is evaluated left to right, which fixes the order of the draws. The
            // data is either a small number or a metre position near the train.
            ATS_BEACONDATA b{kBeaconTypes[U8() & 7], PlausibleInt(0, 6), static_cast<float>(PlausibleInt(0, 2000)),
                             (U8() & 1) ? PlausibleInt(0, 120) : AheadMetre(PlausibleInt(-200, 2000))};
            // The table's last entry, 0, stands for a fresh draw from 0..40, which may itself give
            // 0.
            if (b.type == 0) b.type = PlausibleInt(0, 40);
            if (hostile() && U8() < 96) {
                const uint8_t h = U8();
                if (h & 1) b.type = HostileInt();
                if (h & 2) b.signal = HostileInt();
                if (h & 4) b.distance = HostileFloat();
                if (h & 8) b.data = HostileInt();
            }
            Beacon(b);
            break;
        }
        case 24:
            arg_ = PlausibleInt(0, 2);
            Call("HornBlow", [&] { plugin_.HornBlow(arg_); });
            break;
        case 25: Call("GetPluginVersion", [&] { version_ = plugin_.GetPluginVersion(); }); break;
        case 26:
            // Passes for 1 draw in 16, so a mid-run Initialize comes about once in 512 steps.
            if (U8() < 16) {
                arg_ = PlausibleInt(0, 2);
                Call("Initialize", [&] { plugin_.Initialize(arg_); });
            }
            break;
        case 27:
            if (U8() < 32) NewArray();
            break;
        case 28: {  // the route: line speed, authority, signal
            static constexpr int32_t kLineSpeeds[8] = {40, 55, 60, 65, 75, 80, 85, 120};
            const uint8_t b = U8();
            // The low three bits of b pick the speed and the rest the authority data: 43 gives 65
            // and 5.
            Beacon(ATS_BEACONDATA{11, 0, 0.0f, kLineSpeeds[b & 7]});
            Beacon(ATS_BEACONDATA{1, 0, 100.0f + 40.0f * U8(), (b >> 3) % 10});
            Signal(U8() % 7);
            break;
        }
        case 29: {  // the driver at a station: neutral, station beacon, select, doors, start
            if (st_.speed != 0.0f) {
                Brake(v.brake);
                // At most 600 frames, 12 s of host time, because braking depends on the handles
                // the plug-in returns. The sequence goes on even if the train still moves.
                for (int i = 0; i < 600 && st_.speed != 0.0f && !Done(); ++i) Frame(20);
            }
            Power(0);
            Brake(0);
            Reverser(1);
            const int32_t ahead = 50 + 20 * U8();
            // A draw of 10 gives ahead = 250: distance 400 and, at location 1000.4, data 1250.
            Beacon(ATS_BEACONDATA{2, 0, static_cast<float>(ahead + 150), AheadMetre(ahead)});
            Key(7, true);
            Key(7, false);
            Call("DoorOpen", [&] { plugin_.DoorOpen(); });
            Call("DoorClose", [&] { plugin_.DoorClose(); });
            Frame(20);
            Key(0, true);
            Key(0, false);
            // From 0 to 2016 frames, just over 40 s at 20 ms each.
            const int frames = 32 * (U8() % 64);
            for (int i = 0; i < frames && !Done(); ++i) Frame(20);
            break;
        }
        case 30: {  // rain and the wiper
            Beacon(ATS_BEACONDATA{21, 0, 0.0f, U8() % 101});
            Key(3, true);
            Key(3, false);
            break;
        }
        case 31: {  // the self-test keys held at standstill
            const uint8_t b = U8();
            Key(5, true);
            Key(6, true);
            // The hold grows by half a second per unit of b % 16, up to 7.5 s. The releases come
            // after the loop even when Done() cuts it short.
            for (int i = 0; i < 25 * (b % 16) && !Done(); ++i) Frame(20);
            Key(5, false);
            Key(6, false);
            break;
        }
        default: break;
    }
}

}  // namespace cabsim
