/*
 * Holds the one ATO state object, together with the start check and the vigilance switch-off that
 * both the event handlers and the status steps call.
 */
#include "autodrive/internal.h"
#include "plugin/atsplugin.h"
#include "plugin/channels.h"

namespace cabsignal {

Autodrive ato;

bool StartConditionsHold() noexcept {
    return ato.atomode && AtStandstill() && ato.atostate == kAtoAvailable && ato.atorun == kRunStopped &&
           ato.stationmode && ato.doorclose && ato.powerhandle && ato.brakehandle && ato.atodoor;
}

void SwitchDvsOff() noexcept {
    if (ato.dvsmode == kDvsAlarm) SetSound(kSoundDvs, kSoundStop);
    ato.dvsmode = kDvsOff;
}

}  // namespace cabsignal
