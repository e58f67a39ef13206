#include "autodrive/autodrive.h"

namespace cabsignal {
Autodrive ato;
}
