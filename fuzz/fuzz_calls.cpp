// Coverage-guided fuzzing of the core: each input is a sequence of host calls (see sequence.h),
// run from the load-time state with every invariant checked after every call.
#include <cstdio>
#include <cstdlib>

#include "fuzz/sequence.h"

namespace {
// Bounds one input's cost: a drive step runs up to 256 frames.
constexpr uint64_t kMaxCallsPerInput = 20000;
cabsignal::fuzz::Harness harness;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    harness.Start();
    cabsim::BufferSource src(data, size);
    harness.Run(src, kMaxCallsPerInput);
    if (harness.failed()) {
        std::fprintf(stderr, "invariant broken %s\n", harness.message());
        std::abort();
    }
    return 0;
}
