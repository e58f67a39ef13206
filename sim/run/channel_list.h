// The channels a user picks for the per-frame trace (--channels), and their CSV columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/run/channel_table.h"

namespace cabsim {

// Parses "all" or a list such as "panel:21,panel:200-205,sound:1-4" into channel numbers (sorted,
// each once). False with a message naming the faulty item.
bool ParseChannelList(const std::string& text, std::vector<int>& out, std::string& error);

// The chosen channels as CSV columns of the per-frame trace. Each value's text is kept until the
// value changes, so a frame costs a copy per column, not a conversion.
class ChannelColumns {
public:
    explicit ChannelColumns(std::vector<int> channels);
    bool Empty() const { return channels_.empty(); }
    // ",p21_mode,s2_overspeed,..."
    std::string Header() const;
    // The longest text Append can write.
    size_t MaxLength() const { return channels_.size() * 12; }
    // Writes ",v,v,..." for the current arrays into `out`; returns the length.
    size_t Append(const int32_t* panel, const int32_t* sound, char* out);

private:
    struct Cell {
        int32_t value;
        uint8_t length;
        char text[11];
    };
    std::vector<int> channels_;
    std::vector<Cell> cells_;
};

}  // namespace cabsim
