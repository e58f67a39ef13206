// The ATO's driving law: the notch it writes against the control speed, phase by phase, band by
// band, and the holds it keeps.
#include <cmath>
#include <string>
#include <vector>

#include "autodrive/internal.h"
#include "tests/unit/autodrive_fixture.h"

namespace cabsignal::test {
namespace {

// Notches the protection wrote before the ATO; they show through where the ATO writes nothing.
constexpr int32_t kProtPower = 7;
constexpr int32_t kProtBrake = 3;

class DrivingLaw : public AtoCab {
protected:
    // A run in the given phase, ATO available since the last frame, the driver's hands off.
    void InPhase(int32_t run, bool holdbrake = false) {
        HandsOff();
        ato.atomode = true;
        ato.atostate = 2;
        ato.atorun = run;
        ato.holdbrake = holdbrake;
        route.protPower = kProtPower;
        route.protBrake = kProtBrake;
    }
    void StopAhead(double stopdis) {
        // The curve ends 0.2 m short of the stop position.
        ato.thisstop = 100000;
        SetLocation(100000.0 - 0.2 - stopdis);
    }
};

TEST_F(DrivingLaw, ControlSpeedIsTheLowerOfLimitAndStoppingCurve) {
    const struct {
        const char* name;
        int32_t thisstop;
        double location;
        int32_t mode;
        double targetdis;
        float permit;
        float curve;    // expected stopcurvespd, km/h
        float control;  // expected atocontrolspd
    } cases[] = {
        {"stop 100 m ahead, curve above the limit", 1100, 999.8, 61, 1000.0, 25.0f, 37.76f, 27.0f},
        {"stop 9.8 m ahead, curve below the limit", 1000, 990.0, 61, 1000.0, 80.0f, 11.82f, 11.82f},
        {"stop behind the train", 0, 50.0, 61, 1000.0, 80.0f, 0.0f, 0.0f},
        {"authority end governs a distant stop", 1500, 1000.0, 63, 50.0, 80.0f, 23.88f, 23.88f},
        {"within 10 m of the authority end", 1500, 1000.0, 63, 8.0, 80.0f, 0.0f, 0.0f},
        {"a near stop governs in the authority mode too", 1100, 999.8, 63, 50.0, 80.0f, 37.76f, 37.76f},
        {"a distant stop outside the authority mode", 1500, 1000.0, 62, 50.0, 80.0f, 84.41f, 82.0f},
    };
    for (const auto& c : cases) {
        ato.thisstop = c.thisstop;
        SetLocation(c.location);
        const ControlSpeeds s = FormControlSpeeds(c.permit, c.targetdis, c.mode);
        EXPECT_NEAR(s.stopcurvespd, c.curve, 0.01f) << c.name;
        EXPECT_NEAR(s.atocontrolspd, c.control, 0.01f) << c.name;
        EXPECT_EQ(s.atolimitspd, c.permit + 2.0f) << c.name;
    }
}

TEST_F(DrivingLaw, LimitIsSummedInSinglePrecision) {
    // 62.3f + 2 leaves the binade of 62.3f, so the float sum rounds where a double sum would not.
    const float permit = 62.3f;
    const double exact = static_cast<double>(permit) + 2.0;
    ASSERT_NE(static_cast<double>(static_cast<float>(exact)), exact);
    StopAhead(5000.0);
    const ControlSpeeds s = FormControlSpeeds(permit, 1000.0, kModeCabLineSpeed);
    EXPECT_EQ(s.atolimitspd, static_cast<float>(exact));
}

struct Notches {
    int32_t power;
    int32_t brake;
    int32_t runAfter;
};

TEST_F(DrivingLaw, BelowControlByPhaseDeficitAndBrakePressure) {
    // Permitted 25: limit 27 below a curve of 37.8 km/h (stop 100 m ahead).
    const struct {
        const char* name;
        int32_t run;
        float speed;
        float pressure;
        Notches expect;
    } cases[] = {
        {"departing at rest", 1, 0.0f, 50000.0f, {2, 0, 1}},
        {"departing at exactly 1 km/h", 1, 1.0f, 50000.0f, {2, 0, 1}},
        {"departing above 1 km/h starts powering", 1, 1.5f, 50000.0f, {2, 0, 2}},
        {"departing with the brakes applied: protection's power stands", 1, 0.0f, 80000.0f, {kProtPower, 0, 1}},
        {"pressure exactly at the interlock", 1, 0.0f, 75000.0f, {kProtPower, 0, 1}},
        {"pressure just below the interlock", 1, 0.0f, std::nextafter(75000.0f, 0.0f), {2, 0, 1}},
        {"held at the authority end departs in the same frame", 4, 0.0f, 50000.0f, {2, 0, 1}},
        {"powering, deficit exactly 1.0", 2, 26.0f, 0.0f, {2, 0, 2}},
        {"powering, deficit 1.01", 2, 25.99f, 0.0f, {4, 0, 2}},
        {"powering far below control", 2, 10.0f, 0.0f, {4, 0, 2}},
        {"powering with the brakes applied", 2, 10.0f, 80000.0f, {kProtPower, 0, 2}},
        {"coasting within 1 km/h of control", 3, 26.5f, 0.0f, {0, 0, 3}},
        {"coasting, deficit exactly 1.0 powers from the next frame", 3, 26.0f, 0.0f, {0, 0, 2}},
    };
    for (const auto& c : cases) {
        InPhase(c.run, true);
        route.permitspd = 25.0f;
        StopAhead(100.0);
        SetSpeed(c.speed);
        state.brakeCylinderPressure = c.pressure;
        Frame();
        EXPECT_EQ(out.power, c.expect.power) << c.name;
        EXPECT_EQ(out.brake, c.expect.brake) << c.name;
        EXPECT_EQ(ato.atorun, c.expect.runAfter) << c.name;
        EXPECT_FALSE(ato.holdbrake) << c.name;
        EXPECT_EQ(panel[kPanelAtoRun], c.expect.runAfter) << c.name;
    }
}

TEST_F(DrivingLaw, DepartureTurnsIntoFullPowerOnTheNextFrame) {
    InPhase(1);
    route.permitspd = 25.0f;
    StopAhead(100.0);
    state.brakeCylinderPressure = 50000.0f;
    SetSpeed(1.5f);
    Frame();
    EXPECT_EQ(out.power, 2);
    Frame();
    EXPECT_EQ(out.power, 4);
    EXPECT_EQ(out.brake, 0);
}

// The brake band of an excess over the control speed. Float speeds never differ from the control
// by exactly 0.4, 0.7, 0.8 or 0.9 in double, so each bound is probed with the floats on either side
// of it; float 0.4 and 0.8 lie above those doubles, float 0.7 and 0.9 below.
struct BandCase {
    std::string name;
    float speed;  // over a control speed of 0
    int32_t brake;
    int32_t runAfter;
};

std::vector<BandCase> BandBounds() {
    const struct {
        double bound;
        int32_t below;
        int32_t above;
    } bounds[] = {{0.4, 0, 4}, {0.5, 4, 4}, {0.7, 4, 5}, {0.8, 5, 6}, {0.9, 6, 7}};
    std::vector<BandCase> cases;
    for (const auto& b : bounds) {
        float at = static_cast<float>(b.bound);
        if (static_cast<double>(at) > b.bound) at = std::nextafter(at, 0.0f);
        const float over = std::nextafter(at, 1.0f);
        cases.push_back({"at or just below " + std::to_string(b.bound), at, b.below, b.below == 0 ? 3 : 2});
        cases.push_back({"just above " + std::to_string(b.bound), over, b.above, 2});
    }
    cases.push_back({"float 0.4 lies above the coasting band", 0.4f, 4, 2});
    cases.push_back({"float 0.8 lies in the brake-6 band", 0.8f, 6, 2});
    cases.push_back({"float 0.9 lies in the brake-6 band", 0.9f, 6, 2});
    cases.push_back({"far above", 5.0f, 7, 2});
    cases.push_back({"at control", 1e-30f, 0, 3});
    cases.push_back({"at rest past the stop: the run ends", 0.0f, 0, 0});
    return cases;
}

TEST_F(DrivingLaw, BrakeBandsAtTheirBounds) {
    for (const BandCase& c : BandBounds()) {
        InPhase(2);
        ato.thisstop = 0;  // stop behind: control speed 0
        SetLocation(100.0);
        route.trainmode = kModeCabLineCurve;
        SetSpeed(c.speed);
        Frame();
        EXPECT_EQ(out.brake, c.brake) << c.name << " (speed " << c.speed << ")";
        EXPECT_EQ(out.power, 0) << c.name;
        EXPECT_EQ(ato.atorun, c.runAfter) << c.name;
    }
}

TEST_F(DrivingLaw, ExcessBandsAboveALineSpeedLimit) {
    const struct {
        float excess;
        int32_t brake;
    } cases[] = {{0.2f, 0}, {0.45f, 4}, {0.6f, 4}, {0.75f, 5}, {0.85f, 6}, {0.95f, 7}, {5.0f, 7}};
    for (const auto& c : cases) {
        InPhase(3);
        route.permitspd = 78.0f;  // limit 80
        route.trainmode = kModeCabLineCurve;
        StopAhead(5000.0);
        SetSpeed(80.0f + c.excess);
        Frame();
        EXPECT_EQ(out.brake, c.brake) << "excess " << c.excess;
        EXPECT_EQ(out.power, 0) << "excess " << c.excess;
    }
}

TEST_F(DrivingLaw, HoldingBrakeOnLineSpeed) {
    InPhase(3);
    route.permitspd = 78.0f;  // limit 80, stop far beyond
    StopAhead(5000.0);
    const struct {
        const char* step;
        float speed;
        int32_t brake;
        bool holdAfter;
        int32_t runAfter;
    } timeline[] = {
        {"lowest band latches the hold", 80.45f, 4, true, 3},
        {"within the coasting band the hold brake stays on", 80.2f, 1, true, 3},
        {"a heavier band leaves the latch", 80.6f, 4, true, 3},
        {"still held", 80.1f, 1, true, 3},
        {"at control the latch is ignored and cleared", 80.0f, 0, false, 3},
        {"coasting again", 80.2f, 0, false, 3},
        {"relatched", 80.45f, 4, true, 3},
        {"below control clears it", 79.5f, 0, false, 3},
        {"and no hold brake follows", 80.2f, 0, false, 3},
    };
    for (const auto& t : timeline) {
        SetSpeed(t.speed);
        Frame();
        EXPECT_EQ(out.brake, t.brake) << t.step;
        EXPECT_EQ(out.power, 0) << t.step;
        EXPECT_EQ(ato.holdbrake, t.holdAfter) << t.step;
        EXPECT_EQ(ato.atorun, t.runAfter) << t.step;
    }
}

TEST_F(DrivingLaw, HoldingBrakeLatchesOnlyOnLineSpeedWithTheCurveAboveTheLimit) {
    const struct {
        const char* name;
        int32_t mode;
        double stopdis;
        float permit;
        float speed;
        bool hold;
    } cases[] = {
        {"line speed, stop far", kModeCabLineSpeed, 5000.0, 78.0f, 80.45f, true},
        {"line curve", kModeCabLineCurve, 5000.0, 78.0f, 80.45f, false},
        {"line speed, curve governs", kModeCabLineSpeed, 100.0, 78.0f, 38.2f, false},
    };
    for (const auto& c : cases) {
        InPhase(3, !c.hold);  // a stale latch must be overwritten either way
        route.trainmode = c.mode;
        route.permitspd = c.permit;
        StopAhead(c.stopdis);
        SetSpeed(c.speed);
        Frame();
        EXPECT_EQ(out.brake, 4) << c.name;
        EXPECT_EQ(ato.holdbrake, c.hold) << c.name;
    }
}

TEST_F(DrivingLaw, HoldAtTheAuthorityEndAndDepartureWhenItIsExtended) {
    InPhase(2);
    route.trainmode = kModeCabAuthority;
    route.permitspd = 30.0f;
    StopAhead(499.8);
    state.brakeCylinderPressure = 90000.0f;
    SetSpeed(0.0f);

    route.targetdis = 8.0;
    Frame();
    EXPECT_EQ(out.brake, 5);
    EXPECT_EQ(out.power, kProtPower) << "the hold writes no power";
    EXPECT_EQ(ato.atorun, 4);
    EXPECT_EQ(panel[kPanelAtoRun], 4);

    route.targetdis = 10.0;  // curve 0 exactly at the margin
    Frame();
    EXPECT_EQ(out.brake, 5);
    EXPECT_EQ(ato.atorun, 4);

    route.targetdis = 100.0;  // authority extended
    Frame();
    EXPECT_EQ(out.brake, 0);
    EXPECT_EQ(out.power, kProtPower) << "brakes not yet vented";
    EXPECT_EQ(ato.atorun, 1);
    state.brakeCylinderPressure = 60000.0f;
    Frame();
    EXPECT_EQ(out.power, 2);
    EXPECT_EQ(out.brake, 0);
}

TEST_F(DrivingLaw, NoHoldAtTheAuthorityEndWhileMovingOrWithTheStopNear) {
    const struct {
        const char* name;
        double stopdis;
        double targetdis;
        float speed;
        int32_t brake;
        int32_t run;
    } cases[] = {
        // At 0.1 km/h and above the train is not at rest: brake by the excess.
        {"creeping at 0.1 km/h", 499.8, 8.0, 0.1f, 0, 3},
        {"rolling at 2 km/h", 499.8, 8.0, 2.0f, 7, 2},
        // With the stop within 300 m the station's curve governs; at rest short of it the train
        // is driven on.
        {"stop 250 m ahead", 250.0, 8.0, 0.0f, 0, 2},
    };
    for (const auto& c : cases) {
        InPhase(2);
        route.trainmode = kModeCabAuthority;
        route.targetdis = c.targetdis;
        StopAhead(c.stopdis);
        SetSpeed(c.speed);
        Frame();
        EXPECT_EQ(out.brake, c.brake) << c.name;
        EXPECT_EQ(ato.atorun, c.run) << c.name;
    }
}

TEST_F(DrivingLaw, RunsOnlyWhileSelectedAvailableAndDriving) {
    const struct {
        const char* name;
        bool atomode;
        int32_t lastState;
        int32_t run;
        int32_t mode;
        Notches expect;  // with the run phase after the frame
    } cases[] = {
        {"driving", true, 2, 1, kModeCabLineSpeed, {2, 0, 1}},
        {"not selected", false, 2, 1, kModeCabLineSpeed, {kProtPower, kProtBrake, 1}},
        {"available only from this frame", true, 1, 1, kModeCabLineSpeed, {kProtPower, kProtBrake, 1}},
        {"unavailable in the last frame", true, 0, 1, kModeCabLineSpeed, {kProtPower, kProtBrake, 1}},
        // First frame of an overspeed intervention: the protection's brake 9 becomes the ATO's 8.
        {"overspeed intervention", true, 2, 2, kModeTripOverspeed, {kProtPower, 8, 2}},
        {"interrupted", true, 2, 9, kModeCabLineSpeed, {kProtPower, 8, 9}},
        {"stopped: standby hold", true, 2, 0, kModeCabLineSpeed, {0, 5, 0}},
    };
    for (const auto& c : cases) {
        InPhase(c.run);
        ato.atomode = c.atomode;
        ato.atostate = c.lastState;
        route.trainmode = c.mode;
        route.protBrake = c.mode == kModeTripOverspeed ? 9 : kProtBrake;
        StopAhead(1000.0);
        SetSpeed(0.0f);
        Frame();
        EXPECT_EQ(out.power, c.expect.power) << c.name;
        EXPECT_EQ(out.brake, c.expect.brake) << c.name;
        EXPECT_EQ(ato.atorun, c.expect.runAfter) << c.name;
    }
}

TEST_F(DrivingLaw, BrakesToTheStopPointAndEndsTheRunThere) {
    // A train at 40 km/h 120 m before the stop, driven through the law with an ideal brake:
    // every notch is a deceleration, rolling resistance brings a coasting train to rest, and the
    // run must end at rest at the stop.
    InPhase(2);
    route.permitspd = 78.0f;
    ato.thisstop = 10000;
    SetLocation(10000.0 - 120.0);
    SetSpeed(40.0f);
    double v = 40.0 / 3.6;
    int frames = 0;
    while (ato.atorun != 0 && frames < 20000) {
        Frame(20);
        double a = -0.05;
        if (out.brake > 0) a = -0.12 * out.brake;
        else if (out.power > 0) a = 0.25 * out.power;
        v = std::max(0.0, v + a * 0.02);
        if (v < 0.01 && a <= 0.0) v = 0.0;
        SetLocation(state.location + v * 0.02);
        SetSpeed(static_cast<float>(v * 3.6));
        ++frames;
    }
    EXPECT_EQ(ato.atorun, 0);
    // Below 0.4 km/h over a zero curve the law coasts, so an instantly released brake lets the
    // train roll a few centimetres on; it must still stand at the platform's stop mark.
    EXPECT_NEAR(state.location, 10000.0, 0.5);
    Frame();
    EXPECT_EQ(out.brake, 5) << "standby hold at the platform";
    EXPECT_EQ(out.power, 0);
}

}  // namespace
}  // namespace cabsignal::test
