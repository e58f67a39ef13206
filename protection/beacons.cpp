// The protection's beacon reader.
#include "protection/protection.h"

namespace cabsignal {
void SetMaxSpeed(const ATS_BEACONDATA& /*beacon*/) noexcept {}  // TODO(protection): not built yet
}  // namespace cabsignal
