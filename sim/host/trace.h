// The replay trace, one line per frame: the handles the library returned, then every panel and
// sound entry that changed since that buffer was last reported (all of them the first time).
// The replayer writes it from a call log and the drive page from its own frames; two builds or
// two hosts that saw the same frames write the same bytes.
#pragma once

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include "plugin/records.h"

namespace cabsim {

inline constexpr int kTraceEntries = 256;

// What the trace last reported for one host buffer.
struct TraceBuffer {
    std::array<int32_t, kTraceEntries> last{};
    bool reported = false;
};

// Starts a frame's line: "<frame> <brake> <power> <reverser> <constant speed>".
inline void TraceHead(long frame, const HandleOutput& out, std::string& line) {
    char head[96];
    std::snprintf(head, sizeof head, "%ld %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32, frame, out.brake, out.power,
                  out.reverser, out.constantSpeed);
    line = head;
}

// Appends " <tag><i>=<v>" for every entry of `live` that differs from the last report.
inline void TraceChanges(char tag, const int32_t* live, TraceBuffer& b, std::string& line) {
    char item[32];
    for (int i = 0; i < kTraceEntries; ++i) {
        if (b.reported && live[i] == b.last[static_cast<size_t>(i)]) continue;
        std::snprintf(item, sizeof item, " %c%d=%" PRId32, tag, i, live[i]);
        line += item;
    }
    for (int i = 0; i < kTraceEntries; ++i) b.last[static_cast<size_t>(i)] = live[i];
    b.reported = true;
}

}  // namespace cabsim
