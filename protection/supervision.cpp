// The protection's per-frame function.
#include "autodrive/autodrive.h"
#include "plugin/atsplugin.h"
#include "protection/protection.h"

namespace cabsignal {
// TODO(protection): the supervision steps are not built yet; only the ATO call is in place.
void SetTargetSpeed(float /*speed*/) noexcept {
    AutomaticTrainOperation(static_cast<float>(prot.permitspd), prot.targetdis, prot.trainmode,
                            prot.targetspd, prot.ebpb);
}
}  // namespace cabsignal
