// The ATO driving law and its status steps.
#include "autodrive/autodrive.h"

namespace cabsignal {
// TODO(autodrive): not built yet.
void AutomaticTrainOperation(float /*permitspd*/, double /*targetdis*/, int32_t /*trainmode*/,
                             double /*targetspd*/, bool /*ebpb*/) noexcept {}
}  // namespace cabsignal
