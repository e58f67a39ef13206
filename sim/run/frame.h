// The frame loop's contract with its observers. The loop (run.cpp) owns the host clock, the train
// and the calls into the library; after each frame it hands every observer what the cab showed,
// and between that frame and the next it lets the route and then the driver act through it.
#pragma once

#include <cstdint>

#include "plugin/records.h"
#include "sim/scenario/condition.h"

namespace cabsim {

class ChannelRecorder;
class Controls;
class Plugin;

// A frame as the cab showed it.
struct ShownFrame {
    int64_t number;                 // from 0
    int64_t elapsedMs;              // host clock since the start
    double time;                    // s since the start
    const ATS_VEHICLESTATE& state;  // what the host passed
    const HandleOutput& out;        // what the library returned, within the vehicle's ranges
    const int32_t* panel;
    const int32_t* sound;
    int mode;          // major mode, from the mode-code digits
    double permitted;  // km/h as the pointer shows it, NaN where none is shown
    double target;     // km/h as the digits show it, NaN where none is shown
    const Observation& observed;     // the same for the scenario's conditions
    const ChannelRecorder& recorded;  // every channel change up to this frame
};

// Between a frame and the next, after the train moved. What the last frame saw is read through
// references to the frame's own values: a gap seldom asks for it, and a frame then fills each once.
struct Gap {
    int64_t nextMs;        // host clock of the next frame
    double time;           // s since the start, at the next frame
    double position;       // m
    float speed;           // km/h as the host will report it
    double reach;          // m: what lies up to here has been passed (never less than the start)
    const double& frameTime;     // s since the start, at the last frame
    const double& heldPosition;  // m: where the library last saw the train
    const float& heldSpeed;      // km/h: the speed it last saw
    const int& shownMode;        // major mode the last frame showed
    const int32_t* panel;  // as the last frame left it
    Plugin& lib;           // the route's calls
    Controls& controls;    // the driver's handles, keys and the doors
    Observation& observed;  // the cab as it now is; the station stops keep it up to date
};

class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    // After each frame, the last one included.
    virtual void Frame(const ShownFrame&) {}
    // After the last frame's Frame.
    virtual void End(const ShownFrame&) {}
    // Between frames: first the route, at the train's new place ...
    virtual void Route(Gap&) {}
    // ... then, on the cab as it now is, the conditions, the script and whoever is at the controls.
    virtual void Act(Gap&) {}
};

}  // namespace cabsim
