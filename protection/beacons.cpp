// The protection's beacon reader: authority ends, extension data, line speeds, follow curves,
// approach and docking indications and the start of the lamp sequence.
#include <array>

#include "autodrive/autodrive.h"
#include "plugin/atsplugin.h"
#include "protection/layout.h"
#include "protection/protection.h"
#include "protection/steps.h"

namespace cabsignal {

namespace {

// Absolute line position in metres, summed in double so the float distance does not coarsen the
// location.
double BeaconPosition(const ATS_BEACONDATA& beacon) noexcept {
    return frame.gState.location + static_cast<double>(beacon.distance);
}

// Both window bounds are exclusive and the first matching row wins; a position in no window is
// returned unchanged.
double AuthorityPosition(double beaconPosition) noexcept {
    for (const CorrectionWindow& w : kAuthorityCorrections)
        if (beaconPosition > w.above && beaconPosition < w.below) return w.fixed;
    return beaconPosition;
}

bool BeyondAuthority(double position) noexcept {
    return position > static_cast<double>(prot.lomalocation) + kAuthorityMargin;
}

bool IsFollowAspect(int32_t aspect) noexcept { return aspect >= 2 && aspect <= 4; }

// The part of an authority end that type 1 and type 2 share.
void TakeAuthorityEnd(const ATS_BEACONDATA& beacon, bool clearExtension) noexcept {
    const double position = BeaconPosition(beacon);
    const double authority = AuthorityPosition(position);
    // Must run before the next assignment: BeyondAuthority compares with the old lomalocation,
    // which is about to be overwritten.
    if (BeyondAuthority(authority) && prot.trainmode == kModeCabAuthority) prot.cpssound = 3;
    prot.lomalocation = NarrowToFloat(authority);

    // Only AuthorityBeacon asks for this, so a section beacon that moves the authority end keeps
    // any armed extension and headway.
    if (clearExtension) {
        prot.irmode = false;
        prot.stoploop = false;
        prot.nextsection = 0.0;
        prot.headway = false;
    }

    // In follow mode the beacon is the station signal itself: no correction applies.
    if (MajorMode(prot.trainmode) == 8) {
        // Aspects 2 to 4 keep follow mode and only move the signal position. Any other nonzero
        // aspect leaves follow mode, replacing the corrected authority with the raw position;
        // aspect 0 does neither.
        if (IsFollowAspect(prot.sig)) {
            prot.stasiglocation = position;
            Chime();
        } else if (prot.sig != 0) {
            prot.lomalocation = NarrowToFloat(position);
            prot.trainmode = kModeCabEntry;
        }
    }
}

void AuthorityBeacon(const ATS_BEACONDATA& beacon) noexcept {
    TakeAuthorityEnd(beacon, true);

    // Read after TakeAuthorityEnd, which may just have changed the mode to kModeCabEntry.
    const int32_t major = MajorMode(prot.trainmode);
    // Integer division makes this true for data from -9 to 9, so 7 qualifies and 12 does not.
    if (beacon.data / 10 == 0 && (major == 5 || major == 16)) {
        if (!prot.oversignal) {
            prot.trainmode = kModeCabEntry;
            Chime();
        } else {
            // The pending request is used up here and the mode stays put, so a major mode of 5 can
            // still reach the trip test below.
            prot.oversignal = false;
        }
        // A restricted request consumed by a beacon right at the train is a trip.
        if (MajorMode(prot.trainmode) == 5 && beacon.distance == 0.0f)
            prot.trainmode = kModeTripRestricted;
    }

    // The remainder lies in -9..9, so making it positive cannot overflow.
    const int32_t digit = beacon.data % 10;
    // The last decimal digit, sign dropped: 25 gives 5 and -13 gives 3. Zero means no direction
    // and no chime.
    prot.direction = digit < 0 ? -digit : digit;
    if (prot.direction > 0) Chime();
}

void SectionBeacon(const ATS_BEACONDATA& beacon) noexcept {
    if (beacon.data == 0 || beacon.data > kExtensionStationFrom) {
        TakeAuthorityEnd(beacon, false);
    } else if (beacon.data == 1) {
        const double position = BeaconPosition(beacon);
        // An armed extension takes precedence over the stop loop. The raw position is compared
        // here, without the correction windows.
        if (!prot.irmode && BeyondAuthority(position)) {
            prot.stoploop = true;
            prot.nextsection = position;
        }
    } else if (beacon.data == 2) {
        prot.irmode = true;
        prot.stoploop = false;
        const double position = BeaconPosition(beacon);
        // The extension is armed even if this fails; nextsection then keeps its earlier value.
        if (BeyondAuthority(position)) prot.nextsection = position;
    }
}

void ApproachBeacon(const ATS_BEACONDATA& beacon) noexcept {
    switch (beacon.data) {
    case 0:
        // Start time for ApproachIndication, which ends the indication once kApproachDuration has
        // passed or the train is slow.
        prot.approachingtime = frame.gState.time;
        prot.approaching = true;
        break;
    case 1:
    case 2:
        prot.dockedlocation = frame.gState.location;
        // Data 2 selects the right docking lamp and 1 the left; DockingLamps measures its 2 m
        // reach from the location stored above.
        prot.dockeddirection = beacon.data == 2;
        break;
    default:
        break;
    }
}

void LineSpeedBeacon(const ATS_BEACONDATA& beacon) noexcept {
    if (beacon.data < kLineChangeThreshold) {
        // Compared before maxlinespd is overwritten, so repeating the same limit stays silent.
        if (beacon.data != prot.maxlinespd && CheckATO() && prot.trainmode == kModeCabLineSpeed) Chime();
        prot.maxlinespd = beacon.data;
        prot.linespd = beacon.data;
    } else {
        // Positive here, so both the quotient and the remainder are plain.
        prot.linespd = beacon.data / kLineChangeScale;
        // The quotient is the new speed and the remainder its location; maxlinespd keeps the
        // previous limit.
        prot.linelocation = static_cast<float>(beacon.data % kLineChangeScale);
    }
}

void FollowBeacon(const ATS_BEACONDATA& beacon) noexcept {
    // Here data carries the signal's position, while the beacon's own position goes to
    // followlocation. Both are stored whatever the aspect.
    prot.stasiglocation = static_cast<double>(beacon.data);
    prot.followlocation = BeaconPosition(beacon);
    if (IsFollowAspect(beacon.signal)) {
        FollowEntry(beacon.signal);
    } else if (beacon.signal == 0) {
        prot.headway = true;
    }
}

}  // namespace

void SetMaxSpeed(const ATS_BEACONDATA& beacon) noexcept {
    switch (beacon.type) {
    case kBeaconAuthority:
        AuthorityBeacon(beacon);
        break;
    case kBeaconSection:
        SectionBeacon(beacon);
        break;
    case kBeaconApproach:
        ApproachBeacon(beacon);
        break;
    case kBeaconLampSequence:
        prot.nzmode = true;
        // Truncated to whole metres, so 1234.9 is kept as 1234 and LampSequence measures up to a
        // metre too far. A repeated beacon restarts the distance.
        prot.nzlocation = TruncToInt(frame.gState.location);
        break;
    case kBeaconLineSpeed:
        LineSpeedBeacon(beacon);
        break;
    case kBeaconFollow:
        FollowBeacon(beacon);
        break;
    default:
        break;
    }
}

}  // namespace cabsignal
