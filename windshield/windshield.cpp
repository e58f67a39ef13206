#include "windshield/windshield.h"

namespace cabsignal {
Windshield shield;
// TODO(windshield): not built yet.
void InitWindshield() noexcept {}
void DestroyWindshield() noexcept {}
void AnimateWindshield() noexcept {}
void WindshieldKeyPressed(int32_t /*key*/) noexcept {}
void WindshieldBeacon(const ATS_BEACONDATA& /*beacon*/) noexcept {}
int32_t WindshieldRand() noexcept { return 0; }
}  // namespace cabsignal
