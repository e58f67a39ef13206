// Protection keys, signal aspects and doors. The key flags for the start-of-run sequences follow
// the keys only while the train stands; the sequences themselves run in the frame.
#include <array>

#include "autodrive/autodrive.h"
#include "plugin/atsplugin.h"
#include "protection/layout.h"
#include "protection/protection.h"
#include "protection/steps.h"

namespace cabsignal {

namespace {

void ReleaseIntervention() noexcept {
    if (!IsInterventionMode(prot.trainmode) || !AtStandstill()) return;
    // Without an aspect, past the end of authority or after a restricted trip there is no
    // authority to resume under.
    const bool restricted =
        prot.sig == 0 || prot.lomadis < 0.0f || prot.trainmode == kModeTripRestricted;
    prot.trainmode = restricted ? kModeRestricted : kModeCabLineSpeed;
    SetSound(kSoundOverspeed, kSoundStop);
    prot.brakelight = false;
    prot.brakelighton = kTimerIdle;
    prot.brakelightoff = kTimerIdle;
}

}  // namespace

void FollowEntry(int32_t aspect) noexcept {
    for (const FollowSetting& f : kFollowEntries) {
        if (f.aspect != aspect) continue;
        Chime();
        prot.trainmode = f.mode;
        prot.followspd = f.speed;
        prot.followdiscal = f.brakingDistance;
        return;
    }
}

void StartKeyPressed(int32_t key) noexcept {
    switch (key) {
    case kKeyRelease:
        ReleaseIntervention();
        break;
    case kKeyTestA:
        if (AtStandstill()) prot.cpskey3 = true;
        break;
    case kKeyTestB:
        if (AtStandstill()) prot.cpskey4 = true;
        break;
    case kKeyPushButton:
        prot.ebpb = !prot.ebpb;
        break;
    default:
        break;
    }
}

void StartKeyReleased(int32_t key) noexcept {
    if (!AtStandstill()) return;
    switch (key) {
    case kKeyRestricted:
        prot.oversignal = !prot.oversignal;
        break;
    case kKeyTestA:
        prot.cpskey3 = false;
        break;
    case kKeyTestB:
        prot.cpskey4 = false;
        break;
    default:
        break;
    }
}

void SignalChange(int32_t aspect) noexcept {
    prot.sig = aspect;
    if (MajorMode(prot.trainmode) == 6 && prot.headway && aspect >= 2 && aspect <= 4) {
        FollowEntry(aspect);
        prot.headway = false;
    }
    // A clear aspect on a route with a direction is announced, unless the ATO is driving.
    if (MajorMode(prot.trainmode) == 6 && prot.sig > 5 && prot.direction != 0 && CheckATO()) Chime();
}

void CheckDoor(bool open) noexcept { prot.doorstate = !open; }

}  // namespace cabsignal
