// A progress line on stderr while a run goes on (every 3600 frames), cleared at the end.
#pragma once

#include <cstdint>

#include "sim/run/frame.h"

namespace cabsim {

class ProgressLine final : public FrameObserver {
public:
    // `runMs`: how long the run lasts on the host clock at most.
    explicit ProgressLine(int64_t runMs) : runMs_(runMs) {}
    void Frame(const ShownFrame& f) override;
    void End(const ShownFrame& f) override;

private:
    int64_t runMs_;
};

}  // namespace cabsim
