// ATO keys, doors, beacons, handle recorders and the driving query.
#include "autodrive/autodrive.h"

namespace cabsignal {
bool CheckATO() noexcept { return ato.atorun <= 0; }
void ATOKeyDown(int32_t /*key*/) noexcept {}  // TODO(autodrive): not built yet
void ATOKeyUp(int32_t /*key*/) noexcept {}    // TODO(autodrive): not built yet
void ATODoor(bool /*open*/) noexcept {}       // TODO(autodrive): not built yet
void ATOBeacon(const ATS_BEACONDATA& /*beacon*/) noexcept {}  // TODO(autodrive): not built yet
void PowerHandle(int32_t notch) noexcept { ato.powerhandle = (notch == 0); }
void BrakeHandle(int32_t notch) noexcept { ato.brakehandle = (notch == 0); }
void ReverserHandle(int32_t position) noexcept { ato.reverserhandle = (position == 1); }
}  // namespace cabsignal
