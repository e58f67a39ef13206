// The run's record of every beacon the train passed and what the protection and the ATO made of
// it, read with the same route model as `cabsim lint`, and held against what the cab showed in
// the frame after.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/run/frame.h"
#include "sim/run/run.h"

namespace cabsim {

class BeaconRecorder {
public:
    explicit BeaconRecorder(std::vector<BeaconRead>& out) : out_(out) {}
    // The host hands the beacon over; `shownMode` and `panel` are the cab after the last frame.
    void Passed(const Beacon& b, float distance, double time, double trainPosition, int shownMode, const int32_t* panel);
    // After the next frame: what the cab shows now, for every beacon passed since.
    void AfterFrame(int shownMode, const int32_t* panel, float speed, double position);

private:
    std::vector<BeaconRead>& out_;
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t pending_ = 0;         // first entry still waiting for its next frame
    size_t lastAuthority_ = kNone;  // the authority end handed over last, if since the last frame
};

// The route's beacons handed to the library as the train reaches them, each one recorded.
class BeaconFeed final : public FrameObserver {
public:
    // The beacons behind `startPosition` are never passed.
    BeaconFeed(const std::vector<Beacon>& beacons, double startPosition, std::vector<BeaconRead>& out);
    void Frame(const ShownFrame& f) override;
    void Route(Gap& g) override;

private:
    const std::vector<Beacon>& beacons_;
    size_t next_ = 0;
    BeaconRecorder record_;
};

}  // namespace cabsim
