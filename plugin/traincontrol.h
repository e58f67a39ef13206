// Train-control set-up hooks of a full initialisation. Nothing else reads what they would keep,
// so they hold nothing.
#pragma once

#include <cstdint>

namespace cabsignal {
inline void InitTrainControl(int32_t /*initialHandleCode*/) noexcept {}
inline void DestroyTrainControl() noexcept {}
}  // namespace cabsignal
