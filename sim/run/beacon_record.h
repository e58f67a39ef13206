// The run's record of every beacon the train passed and what the protection and the ATO made of
// it, read with the same route model as `cabsim lint`, and held against what the cab showed in
// the frame after.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/route/route_model.h"
#include "sim/run/frame.h"
#include "sim/run/run.h"

namespace cabsim {

class BeaconRecorder {
public:
    // `stations` name the next stops in the labels.
    explicit BeaconRecorder(std::vector<BeaconRead>& out, const std::vector<Station>* stations = nullptr)
        : out_(out), stations_(stations) {}
    // The host hands the beacon over; `shownMode` and `panel` are the cab after the last frame.
    void Passed(const Beacon& b, float distance, double time, double trainPosition, int shownMode, const int32_t* panel);
    // After the next frame: what the cab shows now, for every beacon passed since.
    void AfterFrame(int shownMode, const int32_t* panel, float speed, double position) {
        if (passed_) Check(shownMode, panel, speed, position);
    }

private:
    // Holds the beacons passed since the last frame against it, and starts the next gap afresh
    // (a gap without a beacon leaves it as fresh as it found it).
    void Check(int shownMode, const int32_t* panel, float speed, double position);

    std::vector<BeaconRead>& out_;
    const std::vector<Station>* stations_;
    std::vector<std::vector<route::Claim>> claims_;  // per entry of out_ still waiting for its frame
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t pending_ = 0;            // first entry still waiting for its next frame
    bool passed_ = false;           // a beacon was handed over since the last frame
    size_t lastAuthority_ = kNone;  // the authority end handed over last, if since the last frame
    double authorityInForce_ = 0.0;  // m, the authority end the beacons read so far left; 0: none
    // Several beacons handed over between two frames: each meets the mode and request the one
    // before it left, and only the last change of either shows in the next frame.
    int gapMode_ = -1;
    int gapRequest_ = -1;  // 1 standing, 0 cancelled, -1 as the panel shows
    size_t gapModeClaim_ = kNone, gapRequestClaim_ = kNone;  // entry in out_ whose claim that was
    double lastApproach_ = -1e9;  // s, when the last approach beacon was handed over
    int lineSpeed_ = 0;             // km/h, of the last type-11 beacon read at once
    int announced_ = -1;            // km/h, of the last type-11 change announced ahead (-1 none)
};

// The name of the station whose stop lies within a metre of `stop`, or empty.
std::string StationAt(const std::vector<Station>& stations, int stop);
// What a beacon of the route does, as the route model reads it alone (a page's track ahead).
std::string RouteLabel(const Beacon& b, const std::vector<Station>& stations);

// The effects joined, each marked as seen, expected or disagreed with (BeaconRead::reading).
std::string MarkedReading(const std::vector<BeaconEffect>& effects);

// The route's beacons handed to the library as the train reaches them, each one recorded.
class BeaconFeed final : public FrameObserver {
public:
    // The beacons behind the start position are never passed.
    BeaconFeed(const Scenario& s, std::vector<BeaconRead>& out);
    void Frame(const ShownFrame& f) override { record_.AfterFrame(f.mode, f.panel, f.state.speed, f.state.location); }
    void Route(Gap& g) override {
        if (g.reach >= nextAt_) Hand(g);
    }

private:
    // Hands over every beacon up to the train's reach.
    void Hand(Gap& g);
    double NextAt() const;

    const std::vector<Beacon>& beacons_;
    size_t next_ = 0;
    double nextAt_ = 0.0;  // m, where beacons_[next_] lies; infinity past the last
    BeaconRecorder record_;
};

}  // namespace cabsim
