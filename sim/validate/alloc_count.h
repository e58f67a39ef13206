// Counting heap allocations made while a window is open. cabsim replaces the C allocator in its
// own executable; a library it loads resolves malloc to it, so allocations the library makes
// inside a call are seen. Sanitizer builds own the allocator: there the count is unavailable.
#pragma once

#include <cstdint>

namespace cabsim::validate {

bool AllocCountAvailable();
void AllocCountOpen();      // start counting
uint64_t AllocCountClose();  // stop; allocations since Open

}  // namespace cabsim::validate
