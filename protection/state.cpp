/*
 * Defines the single state object that the protection's steps share.
 */
#include "protection/protection.h"

namespace cabsignal {
// Starts in standby (160), doors counted as open.
Protection prot;
}
