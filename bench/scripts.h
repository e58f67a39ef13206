// Driver and route scripts over a Session: an ATO service from station to station, and a long
// mixed session of hand driving, ATO runs, interventions, wiper and rain with irregular frame
// gaps. Both are deterministic, so every run measures the same frames.
#pragma once

#include <cstdint>

#include "bench/session.h"
#include "sim/session/values.h"

namespace cabsignal::bench {

// The driver's choices, drawn from the seeded byte stream every generated host session uses
// (not the windshield's rand), so that each run measures the same frames.
class Choice {
public:
    explicit Choice(uint32_t seed) : src_(seed) {}
    uint32_t Next() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | src_.u8();
        return v;
    }
    int32_t Range(int32_t lo, int32_t hi) {  // lo..hi inclusive
        return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1));
    }
    bool OneIn(uint32_t n) { return Next() % n == 0; }

private:
    cabsim::RandomSource src_;
};

// Station to station under ATO: stop, doors open, the route announces the next station and
// extends the authority, doors close, the driver starts the ATO and acknowledges the vigilance
// cycle every 30 s.
class AtoService {
public:
    explicit AtoService(Session& s, double spacing = 1500.0) : s_(s), spacing_(spacing) {}

    // From a booted session at rest: cab signalling, ATO selected, the first station ahead.
    void Begin(int32_t lineSpeed = 80) {
        s_.Handles(0, 0, 1);
        s_.CabSignalling(lineSpeed, 600.0f);
        s_.Frame(20);
        s_.SelectAto(true);
        s_.Station(spacing_);
        s_.Doors();
        s_.Frame(20);
        s_.StartAto();
        phase_ = kRunning;
        lastAck_ = s_.st.time;
    }

    // The driver's and the route's part before the next frame.
    void Act() {
        const int32_t now = s_.st.time;
        if (now - lastAck_ >= 30000) {
            s_.Acknowledge();
            lastAck_ = now;
        }
        switch (phase_) {
            case kRunning:
                if (!s_.AtoDriving() && s_.st.speed == 0.0f && now - phaseStart_ > 2000) {
                    s_.Station(spacing_);
                    DoorOpen();
                    Enter(kDwell);
                }
                break;
            case kDwell:
                if (now - phaseStart_ >= 15000) {
                    DoorClose();
                    Enter(kReady);
                }
                break;
            case kReady:
                if (now - phaseStart_ >= 1000) {
                    s_.SelectAto(true);
                    s_.StartAto();
                    Enter(kRunning);
                }
                break;
        }
    }

    bool Cruising() const { return phase_ == kRunning && (ato.atorun == 2 || ato.atorun == 3); }

private:
    enum Phase { kRunning, kDwell, kReady };
    void Enter(Phase p) {
        phase_ = p;
        phaseStart_ = s_.st.time;
    }
    Session& s_;
    double spacing_;
    Phase phase_ = kRunning;
    int32_t phaseStart_ = 0;
    int32_t lastAck_ = 0;
};

// Hours of mixed use. Segments of a few minutes each: ATO service, hand driving within the
// permitted speed, hand driving into an overspeed intervention and its release at standstill,
// with the rain and the wiper switch changing and frame gaps from 10 to 60 ms, now and then
// a stall of 100 to 500 ms.
class MixedSession {
public:
    MixedSession(Session& s, uint32_t seed) : s_(s), rnd_(seed), service_(s) {}

    void Begin() {
        service_.Begin(80);
        StartSegment();
    }

    // From the next segment on, the driver's choices start over from a dry windshield, so that
    // every hour of a long run is driven alike.
    void Reseed(uint32_t seed) { reseed_ = seed; }

    // The gap before the next frame, after the driver's and the route's actions.
    int32_t Act() {
        const int32_t now = s_.st.time;
        if (now - segmentStart_ >= segmentLength_ && s_.st.speed == 0.0f && !s_.AtoDriving()) StartSegment();
        if (rnd_.OneIn(1500)) s_.Rain(rnd_.Range(0, 100));
        if (rnd_.OneIn(3000)) s_.WiperTo(rnd_.Range(0, 2));
        switch (kind_) {
            case kAto: service_.Act(); break;
            case kHand: Hand(false); break;
            case kOverspeed: Hand(true); break;
        }
        if (rnd_.OneIn(400)) return rnd_.Range(100, 500);
        return rnd_.Range(10, 60);
    }

private:
    enum Kind { kAto, kHand, kOverspeed };

    void StartSegment() {
        if (reseed_ != 0) {
            rnd_ = Choice(reseed_);
            reseed_ = 0;
            s_.Rain(0);
            s_.WiperTo(0);
        }
        segmentStart_ = s_.st.time;
        segmentLength_ = rnd_.Range(120, 300) * 1000;
        const int32_t k = rnd_.Range(0, 9);  // half ATO service, a third by hand, the rest overspeed
        kind_ = k < 5 ? kAto : (k < 8 ? kHand : kOverspeed);
        overshot_ = false;
        if (kind_ == kAto) {
            s_.SelectAto(true);
            service_.Begin(rnd_.OneIn(2) ? 80 : 60);
        } else {
            s_.SelectAto(false);
            s_.Handles(0, 0, 1);
            s_.CabSignalling(rnd_.OneIn(2) ? 80 : 60, static_cast<float>(rnd_.Range(1500, 4000)));
            target_ = rnd_.Range(30, 70);
        }
    }

    // The driver notches up towards a target speed, or once past the permitted speed on
    // purpose, brakes to a stop near the segment's end and releases an intervention at
    // standstill.
    void Hand(bool overspeed) {
        const int32_t now = s_.st.time;
        const bool ending = now - segmentStart_ >= segmentLength_ - 40000;
        const double limit = overspeed && !overshot_ ? prot.permitspd + 15.0 : static_cast<double>(target_);
        const float v = s_.st.speed;
        if (IsInterventionMode(prot.trainmode)) {
            overshot_ = true;
            s_.Handles(0, 0, 1);
            if (v == 0.0f) s_.Tap(kKeyRelease);
        } else if (ending) {
            s_.Handles(0, v > 0.0f ? 5 : 0, 1);
        } else if (v < limit - 5.0) {
            s_.Handles(rnd_.Range(3, 5), 0, 1);
        } else if (v > limit) {
            s_.Handles(0, rnd_.Range(1, 3), 1);
        } else {
            s_.Handles(0, 0, 1);
        }
    }

    Session& s_;
    Choice rnd_;
    AtoService service_;
    Kind kind_ = kAto;
    int32_t segmentStart_ = 0;
    int32_t segmentLength_ = 0;
    int32_t target_ = 40;
    bool overshot_ = false;
    uint32_t reseed_ = 0;
};

}  // namespace cabsignal::bench
