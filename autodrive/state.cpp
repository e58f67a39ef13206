#include "autodrive/internal.h"
#include "plugin/atsplugin.h"
#include "plugin/channels.h"

namespace cabsignal {

Autodrive ato;

bool StartConditionsHold() noexcept {
    return ato.atomode && frame.gState.speed == 0.0f && ato.atostate == 2 && ato.atorun == 0 &&
           ato.stationmode && ato.doorclose && ato.powerhandle && ato.brakehandle && ato.atodoor;
}

void SwitchDvsOff() noexcept {
    if (ato.dvsmode == 4) SetSound(kSoundDvs, kSoundStop);
    ato.dvsmode = 0;
}

}  // namespace cabsignal
