// Protection keys, signal aspects and doors.
#include "protection/protection.h"

namespace cabsignal {
void StartKeyPressed(int32_t /*key*/) noexcept {}   // TODO(protection): not built yet
void StartKeyReleased(int32_t /*key*/) noexcept {}  // TODO(protection): not built yet
void SignalChange(int32_t aspect) noexcept { prot.sig = aspect; }  // TODO(protection): follow entry
void CheckDoor(bool open) noexcept { prot.doorstate = !open; }
void FollowEntry(int32_t /*aspect*/) noexcept {}  // TODO(protection): not built yet
}  // namespace cabsignal
