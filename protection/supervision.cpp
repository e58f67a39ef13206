// The protection's per-frame function and the steps that decide how fast the train may go:
// the driver's handles, the two braking curves, restricted speed, the choice of the governing
// limit, the authority extension and the follow mode.
//
// Every comparison below is written in the sense it has on the route (A > M, never !(A <= M)):
// a curve past its end point is NaN, and NaN must fall through every case.
#include <cmath>

#include "protection/steps.h"

namespace cabsignal {

namespace {

constexpr double kKmhPerMs = 3.6;
// Twice the deceleration in m/s²: 0.45 towards a stop, 0.55 towards a lower line speed.
constexpr double kStopCurve = 0.9;
constexpr double kLineCurve = 1.1;
// The follow curve arms the extension while its reference point lies in this window ahead.
constexpr double kArmingNear = 20.0;
constexpr double kArmingFar = 400.0;

// 3.6 * sqrt(w² + k * d) km/h for a target w in m/s, formed in double and stored as float.
float BrakingCurve(double targetKmh, double k, double distance) noexcept {
    const double w = targetKmh / kKmhPerMs;
    return NarrowToFloat(kKmhPerMs * std::sqrt(w * w + k * distance));
}

float StopCurve(double distance) noexcept {
    return NarrowToFloat(kKmhPerMs * std::sqrt(kStopCurve * distance));
}

double Location() noexcept { return frame.gState.location; }

// In the driving modes the driver's handles reach the host; traction only with closed doors.
// Elsewhere a test or intervention forces the brake and the power command keeps its last value.
void HandlePassThrough() noexcept {
    if (!IsDrivingMode(prot.trainmode)) return;
    frame.gHandles.brake = frame.brake;
    frame.gHandles.power = prot.doorstate ? frame.power : 0;
}

// Standstill at the end of authority at 0.45 m/s²; NaN once the train is past it.
void AuthorityCurve() noexcept {
    prot.lomadis = NarrowToFloat(static_cast<double>(prot.lomalocation) - Location());
    prot.lomaspd = StopCurve(static_cast<double>(prot.lomadis));
}

// Reaching the announced line speed where it begins, at 0.55 m/s². Once that point is behind
// the train the announced speed is the one in force.
void LineCurve() noexcept {
    if (Location() > static_cast<double>(prot.linelocation)) {
        prot.maxlinespd = prot.linespd;
        prot.linecurvespd = static_cast<float>(prot.linespd);
        prot.linedis = 0.0f;
    } else {
        prot.linedis = NarrowToFloat(static_cast<double>(prot.linelocation) - Location());
        prot.linecurvespd = BrakingCurve(prot.linespd, kLineCurve, static_cast<double>(prot.linedis));
    }
}

void RestrictedSpeed() noexcept {
    if (prot.trainmode != kModeRestricted && prot.trainmode != kModeStandby) return;
    prot.permitspd = kRestrictedSpeed;
    prot.targetspd = kRestrictedSpeed;
}

// Runs after RestrictedSpeed, so a mode forced to 51 here gets the restricted speed only from
// the next frame on.
void RestrictedRequest() noexcept {
    if (prot.oversignal && IsDrivingMode(prot.trainmode)) prot.trainmode = kModeRestricted;
}

// The strictly lowest of line speed M, line curve L and authority curve A governs; a tie of
// the line speed with the line curve goes to the line speed. Any other tie for the lowest, or
// a NaN authority curve, leaves mode and permitted speed as they were.
void CabSignalLimitSelection() noexcept {
    if (MajorMode(prot.trainmode) != 6) return;
    const double m = prot.maxlinespd;
    const double l = prot.linecurvespd;
    const double a = prot.lomaspd;

    if (a > m && l >= m) {
        if (prot.trainmode != kModeCabLineSpeed) prot.cpssound = 1;
        prot.permitspd = m;
        prot.trainmode = kModeCabLineSpeed;
    } else if (a > l && m > l) {
        if (prot.trainmode != kModeCabLineCurve) prot.cpssound = 2;
        prot.permitspd = l;
        prot.trainmode = kModeCabLineCurve;
    } else if (l > a && m > a) {
        if (prot.trainmode != kModeCabAuthority) prot.cpssound = 3;
        prot.permitspd = a;
        prot.trainmode = kModeCabAuthority;
    }

    // The chime sounds once per change of the governing limit; in 63 also when a beacon has
    // moved the authority further out.
    switch (prot.trainmode) {
    case kModeCabLineSpeed:
        if (prot.cpssound == 1) {
            ChimeUnlessAtoDrives();
            prot.cpssound = 4;
        }
        prot.targetspd = m;
        prot.targetdis = 0.0;
        break;
    case kModeCabLineCurve:
        if (prot.cpssound == 2) {
            ChimeUnlessAtoDrives();
            prot.cpssound = 4;
        }
        prot.targetspd = prot.linespd;
        prot.targetdis = prot.linedis;
        break;
    case kModeCabAuthority:
        if (prot.cpssound == 3) {
            ChimeUnlessAtoDrives();
            prot.cpssound = 4;
        }
        prot.targetspd = 0.0;
        prot.targetdis = prot.lomadis;
        break;
    default:
        break;
    }
}

bool BeyondAuthority(double position) noexcept {
    return position > static_cast<double>(prot.lomalocation) + kExtensionMargin;
}

// A clearing signal ahead moves the authority to the station signal (after a headway aspect)
// or to the next section boundary. The curves use the new end from the next frame on.
void ExtendAuthority() noexcept {
    // Either point lying beyond the authority opens the extension; the branch then decides
    // which of the two is stored.
    if (prot.irmode && (BeyondAuthority(prot.stasiglocation) || BeyondAuthority(prot.nextsection))) {
        if (prot.headway) {
            ChimeUnlessAtoDrives();
            prot.headway = false;
            prot.lomalocation = NarrowToFloat(prot.stasiglocation);
        } else if (prot.sig > 5) {
            prot.lomalocation = NarrowToFloat(prot.nextsection);
        }
    }
    if (prot.stoploop && BeyondAuthority(prot.nextsection) && prot.sig > 5) {
        ChimeUnlessAtoDrives();
        prot.stoploop = false;
        prot.lomalocation = NarrowToFloat(prot.nextsection);
    }
}

void HeadwayAndExtension() noexcept {
    if (prot.sig == 1) prot.headway = true;
    const int32_t major = MajorMode(prot.trainmode);
    if (prot.sig > 4 && (major == 6 || major == 8)) ExtendAuthority();
}

void FollowDistanceAndArming() noexcept {
    const double ahead = prot.followlocation - Location();
    prot.followdis = prot.followlocation - Location() - prot.followdiscal;
    if (kArmingNear < ahead && ahead < kArmingFar) prot.irmode = true;
}

// Before the follow braking point B the curve brings the train down to the follow speed at B;
// past it, to standstill at the station signal, capped at the follow speed. The follow mode
// never changes the mode itself.
void FollowModeLimit() noexcept {
    if (MajorMode(prot.trainmode) != 8) return;
    const double brakingPoint = prot.followlocation - prot.followdiscal;

    if (Location() > brakingPoint) {
        const double toSignal = prot.stasiglocation - Location();
        prot.followcurvespd = StopCurve(toSignal);
        prot.targetspd = 0.0;
        if (static_cast<double>(prot.followcurvespd) > prot.followspd) {
            prot.targetdis = 0.0;
            prot.followlimitspd = static_cast<float>(prot.followspd);
        } else {
            prot.targetdis = toSignal;
            prot.followlimitspd = prot.followcurvespd;
        }
        prot.followdis = 0.0;
    } else {
        prot.followcurvespd = BrakingCurve(prot.followspd, kStopCurve, prot.followdis);
        prot.followlimitspd = prot.followcurvespd;
        prot.targetspd = prot.followspd;
        prot.targetdis = prot.followdis;
    }

    const double f = prot.followlimitspd;
    const double m = prot.maxlinespd;
    const double l = prot.linecurvespd;
    if (f > m && l >= m) {
        prot.targetspd = m;
        prot.targetdis = 0.0;
        prot.permitspd = m;
    } else if (f > l && m > l) {
        prot.targetspd = prot.linespd;
        prot.targetdis = prot.linedis;
        prot.permitspd = l;
    } else if (l > f && m > f) {
        prot.permitspd = f;
    }
}

}  // namespace

// Each step sees the mode the steps before it left; a later step's handle and panel writes
// override an earlier one's.
void SetTargetSpeed(float /*speed: the steps read gState.speed*/) noexcept {
    HandlePassThrough();
    AuthorityCurve();
    LineCurve();
    SelfTestStep();
    RestrictedSpeed();
    RestrictedRequest();
    CabSignalLimitSelection();
    HeadwayAndExtension();
    FollowDistanceAndArming();
    FollowModeLimit();
    OverspeedSupervision();
    InterventionBraking();
    ReadyStep();
    StandstillSupervision();
    StandstillTripBraking();
    CabDisplays();
}

}  // namespace cabsignal
