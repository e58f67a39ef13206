// Route data from track beacons: authority ends with their fixed-location corrections,
// extension data, line speeds, follow curves, approach, docking and lamp-sequence beacons.
#include <ostream>

#include "tests/unit/fixture.h"

namespace cabsignal::test {
namespace {

constexpr int32_t kSilence = 0x7777;  // a sound value nothing in the library writes

// A booted cab standing at `location`, its host arrays handed over.
class BeaconCab : public Cab {
protected:
    // After Boot, sounds go to the plug-in's own reserve until a frame hands over the host arrays.
    // StandAt runs that frame, so later chimes land in the array that Chimed reads.
    void SetUp() override {
        Cab::SetUp();
        state.time = 100000;
        Boot();
        StandAt(1000.0);
    }
    // A beacon carries only its distance, so the train's location has to reach the core through a
    // frame first. The marker is set after that frame, which discards any chime the frame itself
    // caused.
    void StandAt(double location) {
        state.location = location;
        Step();
        sound[kSoundChime] = kSilence;
    }
    // Reading also sets the marker again, so each call reports only what happened since the last
    // one. A second call for the same event returns false.
    bool Chimed() {
        const bool chimed = sound[kSoundChime] == kSoundPlayOnce;
        sound[kSoundChime] = kSilence;
        return chimed;
    }
};

// --- Authority position and the correction windows --------------------------------------------

struct CorrectionCase {
    double location;
    float distance;
    // Kept in double and narrowed at the comparison, because the authority is stored as a float.
    double expected;
};
// GoogleTest uses this operator to name the case in its output; without it the case would appear
// as raw bytes.
std::ostream& operator<<(std::ostream& os, const CorrectionCase& c) {
    return os << c.location << " + " << c.distance;
}

// The fixture already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class AuthorityCorrection : public BeaconCab, public ::testing::WithParamInterface<CorrectionCase> {};

TEST_P(AuthorityCorrection, AuthorityEndsAtTheFixedLocationInsideAWindow) {
    const CorrectionCase& c = GetParam();
    // Both beacon types must apply the same correction. The authority is set back to 0 for each,
    // so the second type cannot pass on the value left by the first.
    for (int32_t type : {kBeaconAuthority, kBeaconSection}) {
        StandAt(c.location);
        prot.lomalocation = 0.0f;
        Beacon(type, 0, c.distance, 0);
        EXPECT_EQ(prot.lomalocation, static_cast<float>(c.expected)) << "beacon type " << type;
    }
}

// In the first case 102500 + 120 = 102620 lies between 102600 and 102650, so the authority becomes
// 102430, a point before the window. Float values near 102600 are about 0.0078 apart, so
// 102600.001 would round onto the bound and escape correction if the sum were formed in float. The
// last case, 102700 - 80 = 102620, shows that a beacon behind the train is corrected too.
INSTANTIATE_TEST_SUITE_P(
    Windows, AuthorityCorrection,
    ::testing::Values(
        CorrectionCase{102500.0, 120.0f, 102430.0},
        // The bounds themselves lie outside.
        CorrectionCase{102500.0, 100.0f, 102600.0}, CorrectionCase{102600.0, 50.0f, 102650.0},
        CorrectionCase{102600.0, 0.0f, 102600.0}, CorrectionCase{102650.0, 0.0f, 102650.0},
        // Just inside a bound by less than a float32 step at this distance: the sum is formed in
        // double, so the position is inside.
        CorrectionCase{102600.001, 0.0f, 102430.0}, CorrectionCase{102649.999, 0.0f, 102430.0},
        CorrectionCase{104200.0, 75.5f, 104205.0}, CorrectionCase{104275.0, 0.0f, 104275.0},
        CorrectionCase{104524.0, 0.5f, 104205.0}, CorrectionCase{104525.0, 0.0f, 104525.0},
        CorrectionCase{110000.0, 51.0f, 109980.0}, CorrectionCase{110300.0, 0.0f, 110300.0},
        CorrectionCase{114600.0, 50.0f, 114455.0}, CorrectionCase{114675.0, 0.0f, 114675.0},
        CorrectionCase{120900.0, 74.0f, 120755.0}, CorrectionCase{120925.0, 0.0f, 120925.0},
        CorrectionCase{129800.0, 60.0f, 129680.0}, CorrectionCase{129875.0, 0.0f, 129875.0},
        CorrectionCase{129850.0, 0.0f, 129850.0},
        // Between windows, and behind the train.
        CorrectionCase{105000.0, 200.0f, 105200.0}, CorrectionCase{102700.0, -80.0f, 102430.0}));

// 1000.3 has no exact float form, so the expected value takes the same rounding. A comparison with
// the double 1000.3 would fail.
TEST_F(BeaconCab, AuthorityIsRoundedToFloatWhenStored) {
    StandAt(1000.3);
    Beacon(kBeaconAuthority, 0, 0.0f, 0);
    EXPECT_EQ(prot.lomalocation, static_cast<float>(1000.3));
}

// --- Announcing a new authority in mode 63 ---------------------------------------------------

TEST_F(BeaconCab, NewAuthorityChimeIsDueOnlyMoreThanTenMetresBeyondTheOld) {
    struct Case {
        int32_t mode;
        float lomalocation;
        double position;
        bool due;
    };
    for (const Case& c : {
             Case{kModeCabAuthority, 5000.0f, 5010.0, false},
             Case{kModeCabAuthority, 5000.0f, 5010.5, true},
             Case{kModeCabAuthority, 5000.0f, 4000.0, false},
             Case{kModeCabLineSpeed, 5000.0f, 5010.5, false},
             Case{kModeCabLineCurve, 5000.0f, 6000.0, false},
             // The float authority is widened before 10 is added: 5000.3f lies below 5000.3, so
             // 5010.3 is beyond it by more than 10.
             Case{kModeCabAuthority, 5000.3f, 5010.3, true},
         }) {
        // Standing 100 m before the position lets the fixed beacon distance of 100 land on it
        // exactly: 4910 + 100 = 5010.
        StandAt(c.position - 100.0);
        prot.trainmode = c.mode;
        for (int32_t type : {kBeaconAuthority, kBeaconSection}) {
            // The first beacon moves the authority to the new position. Without this reset the
            // second type would find itself 0 m beyond it, and its chime would never be due.
            prot.lomalocation = c.lomalocation;
            prot.cpssound = 0;
            Beacon(type, 0, 100.0f, 0);
            EXPECT_EQ(prot.cpssound, c.due ? 3 : 0) << "type " << type << " mode " << c.mode << " at " << c.position;
            // The authority moves whether or not a chime is due, also backwards from 5000 to 4000.
            EXPECT_EQ(prot.lomalocation, static_cast<float>(c.position));
        }
    }
}

// --- Type 1: extension state, direction digit and mode entry ----------------------------------

TEST_F(BeaconCab, AuthorityBeaconClearsTheExtensionStateButSectionBeaconKeepsIt) {
    // Every field gets a value other than its cleared one, so each check after the beacon proves
    // an actual write. The same state is armed again for the section beacon, which must leave it
    // alone.
    auto arm = [] {
        prot.irmode = true;
        prot.stoploop = true;
        prot.nextsection = 4000.0;
        prot.headway = true;
        prot.direction = 4;
    };
    // From this mode a type-1 beacon does not enter cab signalling, so the test sees the clearing
    // without a mode change.
    prot.trainmode = kModeCabLineSpeed;
    arm();
    Beacon(kBeaconAuthority, 0, 500.0f, 0);
    EXPECT_FALSE(prot.irmode);
    EXPECT_FALSE(prot.stoploop);
    EXPECT_EQ(prot.nextsection, 0.0);
    EXPECT_FALSE(prot.headway);
    EXPECT_EQ(prot.direction, 0);

    arm();
    // Read as type-1 data, 37 would give direction 7, so the surviving 4 proves that the digit is
    // not used. The authority still moves, to 1000 + 600 = 1600.
    Beacon(kBeaconSection, 0, 600.0f, 37);
    EXPECT_EQ(prot.lomalocation, 1600.0f);
    EXPECT_TRUE(prot.irmode);
    EXPECT_TRUE(prot.stoploop);
    EXPECT_EQ(prot.nextsection, 4000.0);
    EXPECT_TRUE(prot.headway);
    EXPECT_EQ(prot.direction, 4) << "a section beacon ignores the digits of its data";
}

// One type-1 beacon and its outcome. The oversignal flag is a pending request: an entry attempt
// uses it up instead of entering cab signalling.
struct EntryCase {
    const char* name;
    int32_t mode;
    int32_t data;
    bool oversignal;
    float distance;
    int32_t expectedMode;
    int32_t expectedDirection;
    bool chime;
    bool oversignalAfter;
};
std::ostream& operator<<(std::ostream& os, const EntryCase& c) { return os << c.name; }

class AuthorityEntry : public BeaconCab, public ::testing::WithParamInterface<EntryCase> {};

// Two decisions are independent here. The last digit of the data sets the direction, and data
// between -9 and 9 allows an entry from restricted or standby. A chime comes with an entry or with
// a digit other than 0.
TEST_P(AuthorityEntry, DataDecidesEntryAndDirection) {
    const EntryCase& c = GetParam();
    prot.trainmode = c.mode;
    prot.oversignal = c.oversignal;
    // A start value of 5 occurs in no expected result, so a direction of 0 must have been written
    // by the beacon.
    prot.direction = 5;

    Beacon(kBeaconAuthority, 0, c.distance, c.data);

    EXPECT_EQ(prot.trainmode, c.expectedMode);
    EXPECT_EQ(prot.direction, c.expectedDirection);
    EXPECT_EQ(Chimed(), c.chime);
    EXPECT_EQ(prot.oversignal, c.oversignalAfter);
}

// Data 13 gives direction 3 without an entry, while -7 gives 7 and enters. A pending request turns
// the entry into a trip only in restricted mode at distance 0; at 5 m or in standby it is just
// cleared. For INT32_MIN the digit is 8, which has to be taken before the sign is dropped, because
// the negated value does not fit in an int32_t.
INSTANTIATE_TEST_SUITE_P(
    Cases, AuthorityEntry,
    ::testing::Values(
        EntryCase{"restricted enters cab signalling", kModeRestricted, 0, false, 20.0f, kModeCabEntry, 0, true, false},
        EntryCase{"standby enters cab signalling", kModeStandby, 0, false, 20.0f, kModeCabEntry, 0, true, false},
        EntryCase{"request consumed at the beacon trips", kModeRestricted, 0, true, 0.0f, kModeTripRestricted, 0,
                  false, false},
        EntryCase{"request consumed ahead stays restricted", kModeRestricted, 0, true, 5.0f, kModeRestricted, 0,
                  false, false},
        EntryCase{"request consumed in standby", kModeStandby, 0, true, 0.0f, kModeStandby, 0, false, false},
        EntryCase{"entry at distance 0 without request", kModeRestricted, 0, false, 0.0f, kModeCabEntry, 0, true,
                  false},
        EntryCase{"data 13: direction only", kModeRestricted, 13, false, 20.0f, kModeRestricted, 3, true, false},
        EntryCase{"data 13 keeps the request", kModeRestricted, 13, true, 0.0f, kModeRestricted, 3, true, true},
        EntryCase{"data -7 enters", kModeRestricted, -7, false, 20.0f, kModeCabEntry, 7, true, false},
        EntryCase{"data 9 enters from standby", kModeStandby, 9, false, 20.0f, kModeCabEntry, 9, true, false},
        EntryCase{"data -9 consumes the request", kModeRestricted, -9, true, 0.0f, kModeTripRestricted, 9, true,
                  false},
        EntryCase{"data 10", kModeRestricted, 10, false, 20.0f, kModeRestricted, 0, false, false},
        EntryCase{"data -10", kModeStandby, -10, false, 20.0f, kModeStandby, 0, false, false},
        EntryCase{"no entry from cab signalling", kModeCabLineSpeed, 0, false, 20.0f, kModeCabLineSpeed, 0, false,
                  false},
        EntryCase{"no entry from an intervention", kModeTripOverspeed, 0, true, 0.0f, kModeTripOverspeed, 0, false,
                  true},
        EntryCase{"no entry from ready hold", kModeReadyHold, 0, false, 20.0f, kModeReadyHold, 0, false, false},
        EntryCase{"lowest data", kModeRestricted, INT32_MIN, false, 20.0f, kModeRestricted, 8, true, false},
        EntryCase{"highest data", kModeRestricted, INT32_MAX, false, 20.0f, kModeRestricted, 7, true, false}));

// With aspect 2 or 3 the train stays in follow mode: the authority is corrected to 102430, but
// stasiglocation takes the raw 102620. With 1 or 6 it enters cab signalling with the uncorrected
// authority and no chime. Aspect 0 only moves the authority, with the correction.
TEST_F(BeaconCab, AuthorityBeaconInFollowModeDependsOnTheAspect) {
    struct Case {
        int32_t sig;
        int32_t expectedMode;
        float expectedLoma;
        double expectedStasig;
        bool chime;
    };
    // The beacon stands at 102620, inside a correction window.
    for (const Case& c : {
             Case{3, kModeFollow40, 102430.0f, 102620.0, true},
             Case{2, kModeFollow40, 102430.0f, 102620.0, true},
             Case{6, kModeCabEntry, 102620.0f, 9999.0, false},
             Case{1, kModeCabEntry, 102620.0f, 9999.0, false},
             Case{0, kModeFollow40, 102430.0f, 9999.0, false},
         }) {
        StandAt(102600.0);
        prot.trainmode = kModeFollow40;
        // The aspect comes from the stored sig. The beacon's own signal field is 0 in each call
        // and does not decide the case.
        prot.sig = c.sig;
        // An unlikely position serves as a marker, so a row that expects 9999 proves that
        // stasiglocation was not written.
        prot.stasiglocation = 9999.0;
        for (int32_t type : {kBeaconAuthority, kBeaconSection}) {
            // The beacon of the first type may have left follow mode, so the mode is set again for
            // the second.
            prot.trainmode = kModeFollow40;
            Beacon(type, 0, 20.0f, 0);
            EXPECT_EQ(prot.trainmode, c.expectedMode) << "sig " << c.sig << " type " << type;
            EXPECT_EQ(prot.lomalocation, c.expectedLoma) << "sig " << c.sig << " type " << type;
            EXPECT_EQ(prot.stasiglocation, c.expectedStasig) << "sig " << c.sig << " type " << type;
            EXPECT_EQ(Chimed(), c.chime) << "sig " << c.sig << " type " << type;
        }
    }
}

// --- Type 2: section data ---------------------------------------------------------------------

TEST_F(BeaconCab, SectionBeaconAnnouncesAndArmsTheExtension) {
    struct Case {
        const char* name;
        int32_t data;
        bool irmode;
        float distance;  // from 1000 m, with the authority at 2000 m
        bool irmodeAfter;
        bool stoploopAfter;
        double nextsectionAfter;
    };
    for (const Case& c : {
             Case{"announcement", 1, false, 1500.0f, false, true, 2500.0},
             Case{"announcement exactly 10 m beyond", 1, false, 1010.0f, false, false, 0.0},
             Case{"announcement 10.5 m beyond", 1, false, 1010.5f, false, true, 2010.5},
             Case{"announcement while armed", 1, true, 1500.0f, true, false, 0.0},
             Case{"arming beyond", 2, false, 1500.0f, true, false, 2500.0},
             Case{"arming within the authority", 2, false, 500.0f, true, false, 0.0},
             Case{"arming exactly 10 m beyond", 2, true, 1010.0f, true, false, 0.0},
             Case{"data 3", 3, false, 1500.0f, false, false, 0.0},
             Case{"data 20", 20, false, 1500.0f, false, false, 0.0},
             Case{"data -1", -1, false, 1500.0f, false, false, 0.0},
         }) {
        prot.trainmode = kModeCabLineSpeed;
        // All fields are set again for each row, because one row's armed or announced state would
        // change the outcome of the next.
        prot.lomalocation = 2000.0f;
        prot.irmode = c.irmode;
        prot.stoploop = false;
        prot.nextsection = 0.0;
        Beacon(kBeaconSection, 0, c.distance, c.data);
        EXPECT_EQ(prot.irmode, c.irmodeAfter) << c.name;
        EXPECT_EQ(prot.stoploop, c.stoploopAfter) << c.name;
        EXPECT_EQ(prot.nextsection, c.nextsectionAfter) << c.name;
        // An announced or armed extension is only remembered in nextsection. The authority itself
        // must not move yet.
        EXPECT_EQ(prot.lomalocation, 2000.0f) << c.name;
    }

    // Arming cancels a pending announcement.
    prot.irmode = false;
    // No reset comes between these two beacons: the second has to find the announcement pending,
    // cancel it and replace 2500 with its own position, 1000 + 1700 = 2700.
    Beacon(kBeaconSection, 0, 1500.0f, 1);
    ASSERT_TRUE(prot.stoploop);
    Beacon(kBeaconSection, 0, 1700.0f, 2);
    EXPECT_FALSE(prot.stoploop);
    EXPECT_TRUE(prot.irmode);
    EXPECT_EQ(prot.nextsection, 2700.0);
}

// A type-1 beacon with the same data 0 would enter cab signalling from this mode. The section
// beacon moves the authority to 1300 and does nothing more.
TEST_F(BeaconCab, SectionBeaconNeverEntersCabSignalling) {
    prot.trainmode = kModeRestricted;
    Beacon(kBeaconSection, 0, 300.0f, 0);
    EXPECT_EQ(prot.trainmode, kModeRestricted);
    EXPECT_EQ(prot.lomalocation, 1300.0f);
    EXPECT_FALSE(Chimed());
}

// --- Type 5 and type 6: indications at the train's own position --------------------------------

TEST_F(BeaconCab, ApproachAndDockingUseTheTrainsPosition) {
    // The clock is set before StandAt because its frame passes the time to the core, and the
    // beacon then stamps approachingtime with it.
    state.time = 123456;
    StandAt(777.25);
    Beacon(kBeaconApproach, 0, 50.0f, 0);
    EXPECT_TRUE(prot.approaching);
    EXPECT_EQ(prot.approachingtime, 123456);

    Beacon(kBeaconApproach, 0, 50.0f, 2);
    EXPECT_EQ(prot.dockedlocation, 777.25);
    EXPECT_TRUE(prot.dockeddirection);

    StandAt(900.5);
    Beacon(kBeaconApproach, 0, 50.0f, 1);
    EXPECT_EQ(prot.dockedlocation, 900.5);
    EXPECT_FALSE(prot.dockeddirection);

    // The display stage ends the approach indication at standstill; start from a clear one.
    StandAt(950.0);
    prot.approaching = false;
    prot.approachingtime = kTimerIdle;
    // Data other than 0, 1 and 2 must change nothing, so the docking point from 900.5 m and the
    // idle timer both have to survive.
    for (int32_t data : {3, -1, 100}) Beacon(kBeaconApproach, 0, 50.0f, data);
    EXPECT_EQ(prot.dockedlocation, 900.5);
    EXPECT_FALSE(prot.dockeddirection);
    EXPECT_FALSE(prot.approaching);
    EXPECT_EQ(prot.approachingtime, kTimerIdle);
}

// The location is cut towards zero, so 1234.9 gives 1234 and -5.5 gives -5. Values beyond the
// int32_t range are held at its ends; a plain conversion of 1e12 would be undefined behaviour in
// C++.
TEST_F(BeaconCab, LampSequenceStartsWhereTheTrainIs) {
    struct Case {
        double location;
        int32_t nzlocation;
    };
    for (const Case& c : {Case{1234.9, 1234}, Case{-5.5, -5}, Case{0.75, 0}, Case{1e12, INT32_MAX}, Case{-1e12, INT32_MIN}}) {
        // Cleared for each row, so the check for true shows that this beacon started the sequence
        // and not an earlier one.
        prot.nzmode = false;
        StandAt(c.location);
        Beacon(kBeaconLampSequence, 0, 300.0f, 0);
        EXPECT_TRUE(prot.nzmode);
        EXPECT_EQ(prot.nzlocation, c.nzlocation) << c.location;
    }
}

// --- Type 11: line speed ----------------------------------------------------------------------

TEST_F(BeaconCab, LineSpeedNowOrAnnouncedWithItsPosition) {
    struct Case {
        int32_t data;
        int32_t maxlinespd, linespd;
        float linelocation;
    };
    for (const Case& c : {
             Case{80, 80, 80, 0.0f},
             Case{999, 999, 999, 0.0f},
             Case{-5, -5, -5, 0.0f},
             Case{INT32_MIN, INT32_MIN, INT32_MIN, 0.0f},
             Case{1000, 60, 0, 1000.0f},
             Case{80104500, 60, 80, 104500.0f},
             Case{999999, 60, 0, 999999.0f},
             Case{INT32_MAX, 60, 2147, 483647.0f},
         }) {
        // Each row starts from 60 and position 0, values that show clearly which fields the beacon
        // left alone.
        prot.maxlinespd = 60;
        prot.linespd = 60;
        prot.linelocation = 0.0f;
        Beacon(kBeaconLineSpeed, 0, 10.0f, c.data);
        EXPECT_EQ(prot.maxlinespd, c.maxlinespd) << c.data;
        EXPECT_EQ(prot.linespd, c.linespd) << c.data;
        EXPECT_EQ(prot.linelocation, c.linelocation) << c.data;
    }
}

// A chime needs all of these: line speed mode, a limit that really changes, no ATO run and data
// that applies now. Data 70104500 only announces 70 km/h further on, so the present 60 stands and
// nothing sounds.
TEST_F(BeaconCab, LineSpeedChangeChimesInLineSpeedModeWhileTheDriverDrives) {
    struct Case {
        int32_t mode;
        int32_t data;
        bool atoDriving;
        bool chime;
    };
    for (const Case& c : {
             Case{kModeCabLineSpeed, 70, false, true},
             Case{kModeCabLineSpeed, 60, false, false},
             Case{kModeCabLineSpeed, 70, true, false},
             Case{kModeCabLineCurve, 70, false, false},
             Case{kModeRestricted, 70, false, false},
             Case{kModeCabLineSpeed, 70104500, false, false},
         }) {
        prot.trainmode = c.mode;
        prot.maxlinespd = 60;
        // Any value other than 0 means a run is on; phase 3 stands in for a train driven by the
        // ATO.
        ato.atorun = c.atoDriving ? 3 : 0;
        Beacon(kBeaconLineSpeed, 0, 10.0f, c.data);
        EXPECT_EQ(Chimed(), c.chime) << "mode " << c.mode << " data " << c.data << " ato " << c.atoDriving;
    }
}

// --- Type 12: follow curve ----------------------------------------------------------------------

TEST_F(BeaconCab, FollowBeaconSetsTheCurveAndEntersOrArmsFollowMode) {
    struct Case {
        int32_t mode;
        int32_t signal;
        int32_t expectedMode;
        int32_t followspd;
        bool chime;
        bool headway;
    };
    for (const Case& c : {
             Case{kModeLampTest, 3, kModeFollow50, 50, true, false},
             Case{kModeCabLineSpeed, 2, kModeFollow40, 40, true, false},
             Case{kModeTripOverspeed, 4, kModeFollow60, 60, true, false},
             Case{kModeRestricted, 0, kModeRestricted, 0, false, true},
             Case{kModeCabLineSpeed, 1, kModeCabLineSpeed, 0, false, false},
             Case{kModeCabLineSpeed, 5, kModeCabLineSpeed, 0, false, false},
         }) {
        // The beacon lies at 102600 + 20 = 102620, inside a correction window, so a wrongly
        // applied correction would show up as 102430.
        StandAt(102600.0);
        prot.trainmode = c.mode;
        prot.followspd = 0;
        prot.headway = false;
        // Here the signal comes with the beacon itself, and the data is the absolute position for
        // stasiglocation.
        Beacon(kBeaconFollow, c.signal, 20.0f, 103050);
        EXPECT_EQ(prot.stasiglocation, 103050.0);
        EXPECT_EQ(prot.followlocation, 102620.0) << "the follow point is never corrected";
        EXPECT_EQ(prot.trainmode, c.expectedMode) << "signal " << c.signal;
        EXPECT_EQ(prot.followspd, c.followspd) << "signal " << c.signal;
        EXPECT_EQ(Chimed(), c.chime) << "signal " << c.signal;
        EXPECT_EQ(prot.headway, c.headway) << "signal " << c.signal;
    }
    EXPECT_EQ(prot.lomalocation, 0.0f) << "a follow beacon leaves the authority alone";
}

// The values are chosen to provoke: in restricted mode, data 0 would make a type-1 beacon enter
// cab signalling, and signal 3 would make a follow beacon enter follow mode. An unknown type that
// fell through to either would change the mode.
TEST_F(BeaconCab, OtherTypesAreIgnored) {
    prot.trainmode = kModeRestricted;
    for (int32_t type : {0, 3, 4, 7, 10, 13, 21, -1}) {
        Beacon(type, 3, 0.0f, 0);
        EXPECT_EQ(prot.trainmode, kModeRestricted) << type;
        // A type-1 or type-2 beacon at distance 0 would have put the authority at 1000, the
        // train's own location.
        EXPECT_EQ(prot.lomalocation, 0.0f) << type;
        EXPECT_FALSE(prot.approaching || prot.nzmode || prot.headway) << type;
        EXPECT_FALSE(Chimed()) << type;
    }
}

}  // namespace
}  // namespace cabsignal::test
