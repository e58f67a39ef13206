/*
 * Copies each option row's default into its live slot; slots without a row are left untouched.
 */
#include "plugin/confload.h"

namespace cabsignal {

OptionTable gOpts;

void SetDefaults() noexcept {
    for (const OptionRow& o : kOptions) gOpts[o.id] = o.value;
}

}  // namespace cabsignal
