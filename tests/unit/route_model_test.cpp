// The workbench's route model (sim/route/route_model.h), which `cabsim lint`, the run's beacon
// record and docs/channels.md are built on, held against the library: the same correction
// windows, door-indication locations, line-speed coding and follow entries.
#include "sim/route/route_model.h"
#include "tests/unit/fixture.h"

namespace cabsignal::test {
namespace {

class RouteModel : public Cab {
protected:
    void SetUp() override {
        Cab::SetUp();
        state.time = 100000;
        Boot();
    }
    // The beacon call carries no train location, so the frame run here is what lets the library
    // see the new place before a beacon or a panel check.
    void StandAt(double location) {
        state.location = location;
        Step(20);
    }
};

TEST_F(RouteModel, CorrectionWindowsAreTheLibrarys) {
    for (const cabsim::route::FixedWindow& w : cabsim::route::kCorrectionWindows) {
        const double mid = (w.above + w.below) / 2.0;
        // Probes both edges, 1 m outside, 0.5 m inside and the middle; whether an edge itself
        // belongs to the window is left to the model's answer.
        for (double at : {w.above - 1.0, w.above, w.above + 0.5, mid, w.below - 0.5, w.below, w.below + 1.0}) {
            StandAt(at);
            // Cleared before each beacon so that a value left by the previous probe cannot pass
            // for a new one. The beacon's distance of 0 then makes the stored end the train's
            // corrected position alone.
            prot.lomalocation = 0.0f;
            Beacon(kBeaconAuthority, 0, 0.0f, 0);
            EXPECT_EQ(prot.lomalocation, static_cast<float>(cabsim::route::AuthorityPosition(at))) << at;
        }
    }
    // And nowhere else: a sweep of the line in 5 m steps.
    for (double at = 99000.0; at < 131000.0; at += 5.0) {
        StandAt(at);
        Beacon(kBeaconAuthority, 0, 0.0f, 0);
        // Stops at the first mismatch, since the sweep visits 6400 positions.
        ASSERT_EQ(prot.lomalocation, static_cast<float>(cabsim::route::AuthorityPosition(at))) << at;
    }
}

TEST_F(RouteModel, DoorIndicationShowsOnlyWhereTheModelSays) {
    DoorClose();
    for (const cabsim::route::DoorWindow& w : cabsim::route::kDoorIndication) {
        for (double at = w.above - 3.0; at <= w.below + 3.0; at += 0.25) {
            StandAt(at);
            // A null result means no window covers this spot, and the cell must then hold 0.
            const bool shown = cabsim::route::DoorIndicationAt(at) != nullptr;
            EXPECT_EQ(panel.data()[kPanelDirection], shown ? cabsim::route::kDoorsClosedShown : 0) << at;
        }
    }
    DoorOpen();
    // The doors change before this frame because the cell is read only after it.
    StandAt(cabsim::route::kDoorIndication[0].above + 1.0);
    EXPECT_EQ(panel.data()[kPanelDirection], cabsim::route::kDoorsOpenShown);
}

TEST_F(RouteModel, LineSpeedCodingAndFollowEntriesAreTheLibrarys) {
    StandAt(100000.0);
    // Speed and place share one integer: 45 times the scale plus 101000 must come apart as 45 and
    // 101000.
    Beacon(kBeaconLineSpeed, 0, 0.0f, 45 * cabsim::route::kLineChangeScale + 101000);
    EXPECT_EQ(prot.linespd, 45);
    EXPECT_EQ(prot.linelocation, 101000.0f);
    // One below the threshold is still a plain line speed, so the whole value is stored undivided.
    Beacon(kBeaconLineSpeed, 0, 0.0f, cabsim::route::kLineChangeFrom - 1);
    EXPECT_EQ(prot.maxlinespd, cabsim::route::kLineChangeFrom - 1);
    for (const cabsim::route::FollowSetting& f : cabsim::route::kFollowEntries) {
        // No frame runs between entries, so each beacon must itself replace the mode, speed and
        // braking distance the previous one set.
        Beacon(kBeaconFollow, f.aspect, 0.0f, 100500);
        EXPECT_EQ(prot.trainmode, f.mode);
        EXPECT_EQ(prot.followspd, f.speed);
        EXPECT_EQ(prot.followdiscal, f.brakingDistance);
    }
}

}  // namespace
}  // namespace cabsignal::test
