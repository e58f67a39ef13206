// What must hold of the core linked into the program after every call, whatever the host did:
// for the programs that drive it in process (the fuzzer, the tests) beside the host's own
// observers (sim/session/observers.h).
//  - the arrays in use are the core's reserve or the ones the last frame passed;
//  - 0 <= unusedDrops <= optDropCount <= 256;
//  - the protection mode is one of its codes, the ATO's phases are within their ranges;
//  - GetPluginVersion gives the interface version;
//  - after a frame: brake and power are the driver's last notch, the last value returned, or one
//    of the notches the core commands itself; constantSpeed is 0 (that the reverser is the
//    driver's is the host's ReverserObserver, which runs beside these).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "autodrive/autodrive.h"
#include "plugin/atsplugin.h"
#include "plugin/confload.h"
#include "plugin/interface.h"
#include "protection/protection.h"
#include "sim/session/observers.h"
#include "sim/session/session.h"
#include "windshield/windshield.h"

namespace cabsim {

class CoreInvariants : public SessionObserver {
public:
    bool After(const Session& s) override {
        using namespace cabsignal;
        if (!InUseOrReserve(s, frame.gPanel, frame.memPanelReserve, s.panelArray()))
            return Fail(s, "the panel array in use is neither the reserve nor the one the last frame passed");
        if (!InUseOrReserve(s, frame.gSound, frame.memSoundReserve, s.soundArray()))
            return Fail(s, "the sound array in use is neither the reserve nor the one the last frame passed");
        const int32_t count = gOpts[optDropCount];
        if (count < 0 || count > kChannelCount) return Fail(s, "optDropCount %d", count);
        if (shield.unusedDrops < 0 || shield.unusedDrops > count)
            return Fail(s, "unusedDrops %d outside 0..%d", shield.unusedDrops, count);
        if (!IsMode(prot.trainmode)) return Fail(s, "trainmode %d", prot.trainmode);
        const int32_t run = ato.atorun;
        if (run < kRunStopped || (run > kRunHeld && run != kRunInterrupted)) return Fail(s, "atorun %d", run);
        if (ato.atostate < 0 || ato.atostate > 2) return Fail(s, "atostate %d", ato.atostate);
        if (ato.dvsmode < 0 || ato.dvsmode > 4) return Fail(s, "dvsmode %d", ato.dvsmode);
        if (std::strcmp(s.name(), "GetPluginVersion") == 0 && s.version() != kPluginVersion)
            return Fail(s, "version 0x%08x", static_cast<unsigned>(s.version()));
        if (s.frame() && !Handles(s)) return false;
        return true;
    }
    std::string failure;

private:
    static bool InUseOrReserve(const Session& s, const int32_t* inUse, const int32_t* reserve, int passed) {
        return inUse == reserve || (passed >= 0 && inUse == s.array(passed).data());
    }

    static bool IsMode(int32_t m) {
        using namespace cabsignal;
        switch (m) {
            case kModeBrakeTest: case kModeLampTest: case kModeRestricted: case kModeCabEntry:
            case kModeCabLineSpeed: case kModeCabLineCurve: case kModeCabAuthority: case kModeFollow40:
            case kModeFollow50: case kModeFollow60: case kModeTripOverspeed: case kModeTripRestricted:
            case kModeTripLineSpeed: case kModeTripLineCurve: case kModeReadyHold: case kModeStandby:
            case kModeTripTestMove: case kModeTripRollback:
                return true;
            default:
                return false;
        }
    }

    bool Handles(const Session& s) {
        const HandleOutput& out = s.handles();
        const int32_t b = out.brake, p = out.power;
        // The notches the core commands on its own: release, the protection's and the ATO's
        // brake steps up to the emergency notch, the ATO's power notches.
        const bool ownBrake = b == 0 || b == 1 || (b >= 3 && b <= cabsignal::kBrakeEmergency);
        const bool ownPower = p == 0 || p == 2 || p == 3 || p == 4;
        if (!(ownBrake || b == s.driverBrake() || b == last_.brake))
            return Fail(s, "brake %d (driver %d, last %d)", b, s.driverBrake(), last_.brake);
        if (!(ownPower || p == s.driverPower() || p == last_.power))
            return Fail(s, "power %d (driver %d, last %d)", p, s.driverPower(), last_.power);
        if (out.constantSpeed != 0) return Fail(s, "constantSpeed %d", out.constantSpeed);
        last_ = out;
        return true;
    }

    __attribute__((format(printf, 3, 4))) bool Fail(const Session& s, const char* format, ...) {
        char text[200];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        failure = s.Describe() + " (mode " + std::to_string(cabsignal::prot.trainmode) + "): " + text;
        return false;
    }

    HandleOutput last_{};
};

// Every check of a session that drives the core in process: the host's and the core's.
struct InProcessChecks {
    BoundsObserver bounds;
    StaleObserver stale;
    ReverserObserver reverser;
    CoreInvariants core;

    std::vector<SessionObserver*> Observers() { return {&bounds, &stale, &reverser, &core}; }
    // The first fault seen, or "" when every check held.
    std::string Fault() const {
        for (const std::string* f : {&bounds.failure, &stale.failure, &reverser.failure, &core.failure})
            if (!f->empty()) return *f;
        return "";
    }
};

}  // namespace cabsim
