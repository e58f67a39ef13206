// Start-up self-test (brake test, indicator test) and the ready sequence.
#include "protection/protection.h"

namespace cabsignal {
void SelfTestStep() noexcept {}  // TODO(protection): not built yet
void ReadyStep() noexcept {}     // TODO(protection): not built yet
}  // namespace cabsignal
