// One run of a scenario through the library: the host's frame loop, the route's and the
// driver's events between frames, and what the cab showed along the way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/run/recording.h"
#include "sim/scenario/scenario.h"

namespace cabsim {

class Driver;

struct RunOptions {
    std::string library;
    std::FILE* csv = nullptr;     // per-frame trace, or none
    std::FILE* record = nullptr;  // call log, or none
    bool progress = false;        // a progress line on stderr
    bool chart = true;            // keep the points for the HTML report
    int64_t maxFrames = 0;        // > 0: the run also ends after this many frames
    Driver* driver = nullptr;     // someone at the controls besides the script, or none
    std::vector<int> csvChannels;  // panel and sound channels added to the CSV trace (see recording.h)
};

struct StationResult {
    std::string name;
    std::string doors;
    bool pass = false;
    bool arrived = false;
    double arrival = 0.0;  // s since the start
    double stopError = 0.0;  // m, positive = beyond the stop position
    double doorsOpen = 0.0, doorsClosed = -1.0, departure = -1.0;
    double overrun = -1.0;  // s at which the train ran past the stop's window without standing in it
    // The ATO's run phase (panel 201) in the frame the train stood with its doors still shut, and
    // in the first frame with them open; -1 where no such frame came.
    int atoPhaseStanding = -1, atoPhaseDoorsOpen = -1;
};

struct Intervention {
    double time = 0.0, position = 0.0, speed = 0.0, permitted = 0.0;
    int mode = 0;  // major mode
    std::string why;
    // In its first frame: the brake notch the library returned, and the one the protection
    // commanded (panel 211). Under the ATO they differ: its command, worked out after the
    // protection's, overwrites the emergency brake with its holding brake.
    int brake = 0, commanded = 0;
    double released = -1.0;  // s, or -1 while it holds
};

struct DvsEvent {
    double time = 0.0, position = 0.0;
    int from = 0, to = 0;
};

// One effect the route model gives a beacon, and what the cab showed of it in the next frame.
struct BeaconEffect {
    enum class Seen : uint8_t {
        Expected,   // no channel shows it there: the route model's expectation
        Seen,       // the cab showed it
        Disagrees,  // the cab showed something else (`shown`)
    };
    std::string text;   // "enters cab signalling"
    Seen seen = Seen::Expected;
    std::string shown;  // Disagrees: what the cab showed, "mode 5 in the next frame"
};

// One beacon the train passed, and what the protection and the ATO made of it. The effects come
// from the route model that `cabsim lint` uses (sim/route/route_model.h); each is held against
// the cab's channels in the next frame where a channel shows it (mode, lamps, panel 22, the
// distance bar), and marked as the model's expectation where none does.
struct BeaconRead {
    double time = 0.0;            // s since the start, when the host handed the beacon over
    double position = 0.0;        // m, train position the library held then
    double beaconPosition = 0.0;  // m, position + distance: where the beacon points
    int type = 0, signal = 0, data = 0;
    float distance = 0.0f;        // m, as handed to the library
    int modeBefore = 0;           // major mode shown when it was passed
    int modeAfter = 0;            // major mode shown in the next frame
    std::vector<BeaconEffect> effects;
    // The effects joined, each marked: "authority ends at 102430.0 m (expected); enters cab
    // signalling (seen)", or "[the cab disagrees: mode 5 in the next frame]".
    std::string reading;
    std::string label;            // a few words for the chart: "next stop Market 125300"
    bool ignored = false;         // nothing in the library reads it
    bool corrected = false;       // a correction window moved the authority end
    double authority = 0.0;       // m, the authority end it gave (0: none)
    double section = 0.0;         // m, the next section it announced (0: none)
    bool checked = false;         // the cab showed something to hold an effect against
    bool agrees = true;           // ... and it agreed every time
};

struct ChartPoint {
    double time, position;
    float speed, permitted, target;  // NaN where the cab shows none
};

struct Results {
    int64_t frames = 0;
    int32_t interfaceVersion = 0;  // as the library reported it
    double endTime = 0.0, endPosition = 0.0;
    float topSpeed = 0.0f;
    double topSpeedAt = 0.0;
    double maxOver = -1e9, maxOverAt = 0.0, maxOverPermitted = 0.0;  // speed above the permitted speed shown
    int finalMode = 0;
    std::vector<StationResult> stations;
    std::vector<Intervention> interventions;
    std::vector<DvsEvent> dvs;
    std::vector<double> seenAt;   // per expect.seen condition: first time it held, -1 never
    std::vector<double> neverAt;  // per expect.never condition: first time it held, -1 never
    std::vector<bool> finalHolds;
    // What the quantities a condition names showed at the moment that decided it: for expect.seen
    // that never held the closest it came, for expect.never the first time it held, for
    // expect.final the end. "241.20 s: mode = 10, speed = 32.05"; empty where nothing is to say.
    std::vector<std::string> seenClosest, neverValues, finalValues;
    std::vector<ChartPoint> chart;
    std::vector<std::string> contract;  // handles the library returned outside the vehicle's ranges
    std::vector<BeaconRead> beacons;  // in the order the train passed them
    double step = 0.0;                   // s between frames
    BlockLog<ChannelChange> changes;  // every panel, sound and vehicle change (recording.h)
    BlockLog<FramePlace> places;      // time and position of each frame in `changes`
};

// Runs the scenario. Returns false, with the reason in `error`, when the library cannot be
// loaded or a file cannot be written; the results are then incomplete.
bool Run(const Scenario& s, const RunOptions& opts, Results& res, std::string& error);

}  // namespace cabsim
