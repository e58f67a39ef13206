/*
 * Passes each action on to the library and keeps the run loop's own handle and door variables in
 * step through references, so both sides see the same state.
 */
#include "sim/run/driver.h"

#include "sim/host/plugin.h"

namespace cabsim {

void Controls::Reverser(int position) { lib_.SetReverser(reverser_ = position); }
void Controls::Power(int notch) { lib_.SetPower(power_ = notch); }
void Controls::Brake(int notch) { lib_.SetBrake(brake_ = notch); }
void Controls::KeyDown(int key) { lib_.KeyDown(key); }
void Controls::KeyUp(int key) { lib_.KeyUp(key); }
void Controls::Horn(int type) { lib_.HornBlow(type); }
void Controls::Doors(bool open) {
    if (open) {
        lib_.DoorOpen();
    } else {
        lib_.DoorClose();
    }
    // Set once the library's call has returned, whereas the handles are stored before theirs.
    doorsOpen_ = open ? 1 : 0;
}

void Controls::FlushLog() { lib_.FlushLog(); }

}  // namespace cabsim
