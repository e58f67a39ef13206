// How a session makes one call: observers before and after it, the guard's bracket and its
// time. For the files that make up Session.
#pragma once

#include <chrono>

#include "sim/host/guard.h"
#include "sim/session/session.h"

namespace cabsim {

template <class F>
void Session::Call(const char* name, F&& f) {
    if (Done()) return;
    ++call_;
    name_ = name;
    for (SessionObserver* o : *observers_) o->Before(*this);
    // The text is the guard's note for a call that faults; without a guard nobody reads it.
    if (Guard::Armed()) DescribeTo(described_, sizeof described_);
    Guard::Enter(described_);
    const auto t0 = std::chrono::steady_clock::now();
    f();
    callNs_ = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
    Guard::Leave();
    for (SessionObserver* o : *observers_)
        if (!o->After(*this)) stop_ = true;
    frame_ = false;
}

}  // namespace cabsim
