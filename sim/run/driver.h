// Someone at the controls while a run goes on, besides or instead of the scenario's script: a
// person at the drive page, say. The run loop shows them every frame and lets them act between
// that frame and the next; whatever they do reaches the library by the calls a scripted action
// makes, so it lands in the call log too.
#pragma once

#include "plugin/records.h"
#include "sim/run/frame.h"
#include "sim/scenario/condition.h"

namespace cabsim {

class ChannelRecorder;
class Plugin;

// The driver's handles, keys and the doors, as the run loop holds them.
class Controls {
public:
    Controls(Plugin& lib, int& reverser, int& power, int& brake, int& doorsOpen)
        : lib_(lib), reverser_(reverser), power_(power), brake_(brake), doorsOpen_(doorsOpen) {}
    void Reverser(int position);
    void Power(int notch);
    void Brake(int notch);
    void KeyDown(int key);
    void KeyUp(int key);
    void Horn(int type);
    void Doors(bool open);
    // Writes out the call log so far, so that it can be read while the run goes on.
    void FlushLog();

private:
    Plugin& lib_;
    int& reverser_;
    int& power_;
    int& brake_;
    int& doorsOpen_;
};

class Driver {
public:
    virtual ~Driver() = default;
    // Once, before the first frame: the controls, valid until the run ends.
    virtual void Start(Controls&) {}
    // After each frame: what the cab shows (o.panel, o.sound), what the library returned, and
    // every channel change the host has recorded up to this frame.
    virtual void Frame(const Observation& o, const HandleOutput& out, const ChannelRecorder& recorded) = 0;
    // Between that frame and the next, after the route's events and the script.
    virtual void Act(Controls& controls) = 0;
};

// The person at the controls, as one of the frame loop's observers.
class DriverSeat final : public FrameObserver {
public:
    explicit DriverSeat(Driver& d) : d_(d) {}
    void Frame(const ShownFrame& f) override { d_.Frame(f.observed, f.out, f.recorded); }
    void Act(Gap& g) override { d_.Act(g.controls); }

private:
    Driver& d_;
};

}  // namespace cabsim
