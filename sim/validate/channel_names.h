// Names of the panel and sound channels from the one channel table, for messages.
#pragma once

#include <string>

#include "plugin/channels.h"

namespace cabsim::validate {

// "panel 11 (permitted-speed pointer)"; a channel the table does not name is "panel 7".
inline std::string ChannelName(bool panel, int index) {
    const char* meaning = nullptr;
#define CABSIM_CHANNEL_MEANING(name, i, values, text) \
    if (index == (i)) meaning = text;
    if (panel) {
        CABSIGNAL_PANEL_CHANNELS(CABSIM_CHANNEL_MEANING)
    } else {
        CABSIGNAL_SOUND_CHANNELS(CABSIM_CHANNEL_MEANING)
    }
#undef CABSIM_CHANNEL_MEANING
    std::string s = std::string(panel ? "panel " : "sound ") + std::to_string(index);
    if (meaning != nullptr) s += std::string(" (") + meaning + ")";
    return s;
}

}  // namespace cabsim::validate
