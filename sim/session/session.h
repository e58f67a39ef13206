// A long seeded random session of host calls into a plug-in, the way a host and a driver make
// them: load, vehicle record, Initialize, then frames with the train moving under the returned
// handles, handles, keys, doors, signals and beacons between them, now and then an Initialize
// mid-run or new host arrays. The values are plausible, hostile (NaN, infinities, huge
// positions, unknown keys and beacon types) or plausible with the clock going backwards; or any
// call in any order with any argument (the fuzzer's sessions). Observers see every call before and
// after it is made. The calls go to a loaded library or,
// through the same seam, to the core linked into the program (sim/session/core_target.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin/records.h"
#include "sim/host/plugin.h"
#include "sim/session/host_array.h"
#include "sim/session/values.h"
#include "sim/vehicle/vehicle.h"

namespace cabsim {

// The notch ranges of a vehicle record: service brake notches 1..brake, the emergency brake
// brake + 1, power notches 1..power.
struct NotchRanges {
    int32_t brake;
    int32_t power;
    int32_t emergency() const { return brake + 1; }
};
// The battery's vehicle: eight service notches and the emergency notch 9, which the fixed
// notches of this project's library assume.
inline constexpr NotchRanges kBatteryVehicle{8, 5};
// The smaller vehicle tried at the highest strictness.
inline constexpr NotchRanges kSmallVehicle{4, 3};

enum class Values {
    Plausible,      // what a host passes on a normal run
    Hostile,        // plus NaN, infinities, huge and negative values, unknown keys and beacons
    TimeBackwards,  // plausible, but the host clock jumps back now and then
    Everything,     // hostile values and the clock going backwards
    // Any of the sixteen calls in any order with any argument, from the load-time state (no
    // start-up of its own): Dispose and Load mid-run, null and repeated arrays, any clock, and
    // the driver's and the route's actions that reach deep states (cab signalling, ATO runs,
    // heavy rain) from short inputs. The byte format of the fuzzer's corpus (fuzz/make_seeds.py).
    Arbitrary,
};
const char* ValuesName(Values v);

struct SessionPlan {
    uint64_t seed = 1;
    int64_t calls = 50000;
    NotchRanges vehicle = kBatteryVehicle;
    Values values = Values::Plausible;
};

// Session length by strictness.
int64_t SessionCalls(int strictness);

class Session;

// What a session calls: the sixteen exports, of a loaded library or of the core linked in.
class CallTarget {
public:
    virtual ~CallTarget() = default;
#define CABSIM_TARGET_CALL(ordinal, name, result, arguments) virtual result name CABSIGNAL_PARAMS(arguments) = 0;
    CABSIGNAL_EXPORTS(CABSIM_TARGET_CALL)
#undef CABSIM_TARGET_CALL
};

// Any object with the sixteen calls as a target: a loaded library (Plugin), or a forwarder to
// the core's functions.
template <class Calls>
class TargetOf final : public CallTarget {
public:
    explicit TargetOf(Calls& calls) : calls_(calls) {}
#define CABSIM_TARGET_FORWARD(ordinal, name, result, arguments) \
    result name CABSIGNAL_PARAMS(arguments) override { return calls_.name CABSIGNAL_ARGS(arguments); }
    CABSIGNAL_EXPORTS(CABSIM_TARGET_FORWARD)
#undef CABSIM_TARGET_FORWARD

private:
    Calls& calls_;
};

class SessionObserver {
public:
    virtual ~SessionObserver() = default;
    virtual void Before(const Session&) {}
    // False ends the session after this call.
    virtual bool After(const Session&) = 0;
};

class Session {
public:
    static constexpr int kArrays = 3;

    // A session into a loaded library, every choice drawn from the plan's seed.
    Session(Plugin& plugin, const SessionPlan& plan);
    // A session into any target, every choice drawn from `values` (not owned): after the
    // start-up (the arbitrary kind has none) it ends with the step during which `values` runs
    // dry, or when the plan's calls are made.
    Session(CallTarget& target, const SessionPlan& plan, ValueSource& values);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs the whole session; returns the number of calls made.
    int64_t Run(const std::vector<SessionObserver*>& observers);

    // ---- what observers read ----
    const SessionPlan& plan() const { return plan_; }
    int64_t call() const { return call_; }          // 1-based index of the current call
    const char* name() const { return name_; }      // its export
    bool frame() const { return frame_; }           // it is Elapse
    const ATS_VEHICLESTATE& state() const { return st_; }  // the last state passed
    const HandleOutput& handles() const { return out_; }  // returned by the last Elapse
    int32_t driverPower() const { return driverPower_; }
    int32_t driverBrake() const { return driverBrake_; }
    int32_t driverReverser() const { return driverReverser_; }
    bool vehicleSent() const { return vehicleSent_; }
    // The arrays the host passes at the current frame (or passed at the last one), by number;
    // -1 before the first frame, or when that frame passed no array.
    int panelArray() const { return framePanel_; }
    int soundArray() const { return frameSound_; }
    const GuardedArray& array(int i) const { return arrays_[i]; }
    // "panel", "sound" or "spare" for an array number, as the last frame passed them.
    const char* ArrayRole(int i) const;
    // The current call with its arguments and the host time, for a message.
    std::string Describe() const;
    void DescribeTo(char* text, size_t size) const;
    int64_t callNs() const { return callNs_; }  // how long the current call took
    int32_t version() const { return version_; }  // returned by the last GetPluginVersion

private:
    template <class F>
    void Call(const char* name, F&& f);
    bool Done() const { return stop_ || call_ >= plan_.calls; }
    void FillArrays();
    void Step();
    void Frame(int32_t gapMs);
    void HostileFrame();
    void BackwardsFrame();
    void ElapseNow();
    void Key(int32_t code, bool down);
    void Beacon(const ATS_BEACONDATA& b);
    void Signal(int32_t aspect);
    void Power(int32_t n);
    void Brake(int32_t n);
    void Reverser(int32_t n);
    void NewArray();
    void ArbitraryStep();
    void ArbitraryFrame();
    void StandStill();
    int ArbitraryArray(uint8_t choice) const;
    int32_t PlausibleInt(int32_t lo, int32_t hi);
    int32_t HostileInt();
    float HostileFloat();
    double HostileDouble();
    int32_t AnyInt();
    float AnyFloat();
    double AnyDouble();
    uint32_t Raw32();
    int32_t AheadMetre(int32_t ahead) const;
    bool hostile() const { return plan_.values == Values::Hostile || plan_.values == Values::Everything; }
    bool backwards() const { return plan_.values == Values::TimeBackwards || plan_.values == Values::Everything; }
    uint8_t U8() { return values_->u8(); }

    std::unique_ptr<CallTarget> ownTarget_;  // when made for a loaded library
    CallTarget& plugin_;
    SessionPlan plan_;
    RandomSource seeded_;     // the plan's seed, when no other source is given
    ValueSource* values_;
    const std::vector<SessionObserver*>* observers_ = nullptr;
    GuardedArray arrays_[kArrays];
    int nextPanel_ = 0, nextSound_ = 1;    // what the host passes at its next frame
    int framePanel_ = -1, frameSound_ = -1;
    Vehicle vehicle_ = SessionTrain(plan_.vehicle.brake, plan_.vehicle.power);
    VehicleModel train_{vehicle_, 0.0, 0};
    ATS_VEHICLESTATE st_{};
    HandleOutput out_{};
    int32_t driverPower_ = 0, driverBrake_ = 0, driverReverser_ = 0;
    bool vehicleSent_ = false;
    int64_t call_ = 0;
    const char* name_ = "";
    bool frame_ = false;
    bool stop_ = false;
    int64_t callNs_ = 0;
    int32_t version_ = 0;
    char described_[256] = {};  // the current call, for the guard's note
    int32_t arg_ = 0;           // the current call's integer argument
    ATS_BEACONDATA beacon_{};   // or its beacon
    ATS_VEHICLESPEC vehicleRecord_{};
};

}  // namespace cabsim
