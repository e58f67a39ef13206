// The call log (`cabsignal-calls 1`, one call a line, floats as their bit patterns) and its
// replay: the line reader, the host buffers the log names, and the replayer that feeds every
// call to a library and writes the replay trace (after every Elapse: the returned handles and
// every panel and sound entry that changed since that buffer was last reported; then the sound
// triggers are taken, as cabsim's host takes them).
//
// Header-only and standard C++ only. `Lib` is anything with the sixteen calls as members,
// function pointers or methods alike.
#pragma once

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugin/channels.h"
#include "plugin/interface.h"
#include "sim/host/trace.h"

namespace cabsim::calllog {

inline constexpr const char* kHeader = "cabsignal-calls 1";
inline constexpr int kEntries = kTraceEntries;
using Buffer = std::array<int32_t, kEntries>;

// One line of the log, split at single spaces.
class Fields {
public:
    explicit Fields(char* line) {
        for (char* p = line; *p != '\0';) {
            while (*p == ' ') ++p;
            if (*p == '\0') break;
            fields_.push_back(p);
            while (*p != ' ' && *p != '\0') ++p;
            if (*p == ' ') *p++ = '\0';
        }
    }
    size_t Count() const { return fields_.size(); }
    const char* operator[](size_t i) const { return fields_[i]; }

private:
    std::vector<char*> fields_;
};

inline bool ParseInt(const char* s, int32_t& out) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s, &end, 10);
    if (errno != 0 || end == s || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

inline bool ParseHex(const char* s, size_t digits, uint64_t& out) {
    if (std::strlen(s) != digits) return false;
    out = 0;
    for (size_t i = 0; i < digits; ++i) {
        const char c = s[i];
        uint64_t d = 0;
        if (c >= '0' && c <= '9') {
            d = static_cast<uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<uint64_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            d = static_cast<uint64_t>(c - 'A' + 10);
        } else {
            return false;
        }
        out = out << 4 | d;
    }
    return true;
}

inline bool ParseDouble(const char* s, double& out) {
    uint64_t bits = 0;
    if (!ParseHex(s, 16, bits)) return false;
    std::memcpy(&out, &bits, sizeof out);
    return true;
}

inline bool ParseFloat(const char* s, float& out) {
    uint64_t bits = 0;
    if (!ParseHex(s, 8, bits)) return false;
    const uint32_t narrow = static_cast<uint32_t>(bits);
    std::memcpy(&out, &narrow, sizeof out);
    return true;
}

// The host buffers named in the log, created on first use and never moved, and what the trace
// last reported for each.
class Buffers {
public:
    int32_t* Get(int32_t id) {
        if (id == 0) return nullptr;
        auto& slot = buffers_[id];
        if (!slot) {
            slot = std::make_unique<Slot>();
            slot->live.fill(0);
        }
        return slot->live.data();
    }

    // Appends the entries of buffer `id` that changed since its last report.
    void Report(int32_t id, char tag, std::string& line) {
        if (id == 0) return;
        Slot& slot = *buffers_[id];
        TraceChanges(tag, slot.live.data(), slot.trace, line);
    }

private:
    struct Slot {
        Buffer live;
        TraceBuffer trace;
    };
    std::map<int32_t, std::unique_ptr<Slot>> buffers_;
};

template <class Lib>
struct Replayer {
    Lib lib;
    Buffers buffers;
    std::FILE* trace = nullptr;
    long elapseIndex = 0;
    std::string line;

    // Runs one log line; false (with `error`) on a line it cannot read. Each call is read by its
    // argument list in the interface table.
    bool Run(const Fields& f, std::string& error) {
        const std::string op = f[0];
#define CABSIM_REPLAY_CALL(ordinal, name, result, arguments) \
    if (op == #name) return Run##arguments(f, error, [&](auto... a) { return lib.name(a...); });
        CABSIGNAL_EXPORTS(CABSIM_REPLAY_CALL)
#undef CABSIM_REPLAY_CALL
        error = "unknown call " + op;
        return false;
    }

    // The arguments of `f` as `n` integers, or false with `error`.
    static bool Ints(const Fields& f, int32_t* out, size_t n, std::string& error) {
        if (f.Count() != n + 1) {
            error = std::string(f[0]) + " takes " + std::to_string(n) + " argument(s)";
            return false;
        }
        for (size_t i = 0; i < n; ++i) {
            if (!ParseInt(f[i + 1], out[i])) {
                error = std::string("not an integer: ") + f[i + 1];
                return false;
            }
        }
        return true;
    }
    template <class Call>
    bool RunNone(const Fields& f, std::string& error, Call call) {
        if (!Ints(f, nullptr, 0, error)) return false;
        (void)call();
        return true;
    }
    template <class Call>
    bool RunInt(const Fields& f, std::string& error, Call call) {
        int32_t value = 0;
        if (!Ints(f, &value, 1, error)) return false;
        call(value);
        return true;
    }
    template <class Call>
    bool RunVehicle(const Fields& f, std::string& error, Call call) {
        int32_t a[5] = {};
        if (!Ints(f, a, 5, error)) return false;
        call(ATS_VEHICLESPEC{a[0], a[1], {a[2], a[3], a[4]}});
        return true;
    }
    template <class Call>
    bool RunBeacon(const Fields& f, std::string& error, Call call) {
        ATS_BEACONDATA b{};
        if (f.Count() != 5) {
            error = std::string(f[0]) + " takes 4 argument(s)";
            return false;
        }
        if (!ParseInt(f[1], b.type) || !ParseInt(f[2], b.signal) || !ParseFloat(f[3], b.distance) ||
            !ParseInt(f[4], b.data)) {
            error = "bad SetBeaconData arguments";
            return false;
        }
        call(b);
        return true;
    }

    // A frame: the call, then its trace line.
    template <class Call>
    bool RunFrame(const Fields& f, std::string& error, Call call) {
        if (f.Count() != 12) {
            error = "Elapse takes 11 arguments";
            return false;
        }
        ATS_VEHICLESTATE s{};
        int32_t panelId = 0;
        int32_t soundId = 0;
        bool ok = ParseDouble(f[1], s.location) && ParseFloat(f[2], s.speed) && ParseInt(f[3], s.time) &&
                  ParseFloat(f[4], s.brakeCylinderPressure);
        for (int i = 0; i < 5 && ok; ++i) ok = ParseFloat(f[5 + static_cast<size_t>(i)], s.reserved[i]);
        ok = ok && ParseInt(f[10], panelId) && ParseInt(f[11], soundId) && panelId >= 0 && soundId >= 0;
        if (!ok) {
            error = "bad Elapse arguments";
            return false;
        }
        int32_t* panel = buffers.Get(panelId);
        int32_t* sound = buffers.Get(soundId);
        const HandleOutput out = call(s, panel, sound);

        TraceHead(elapseIndex++, out, line);
        buffers.Report(panelId, 'p', line);
        buffers.Report(soundId, 's', line);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), trace);
        // As cabsim's host does after every frame: every sound triggered once is started and its
        // entry left at "continue" (the library never writes a trigger back itself), so the trace
        // is what the host saw while it recorded the log.
        if (sound != nullptr)
            for (int i = 0; i < kEntries; ++i)
                if (sound[i] == cabsignal::kSoundPlayOnce) sound[i] = cabsignal::kSoundContinue;
        return true;
    }
};

// Runs every line of a call log (`text`, modified in place) through `r`. On a log it cannot
// read, returns false with what follows the file name in a message: ":LINE: reason",
// " is not a call log (...)" or " is empty".
template <class Lib>
bool Replay(char* text, Replayer<Lib>& r, std::string& error) {
    long lineNo = 0;
    bool header = false;
    for (char* p = text; *p != '\0';) {
        char* end = std::strchr(p, '\n');
        char* next = end != nullptr ? end + 1 : p + std::strlen(p);
        if (end != nullptr) *end = '\0';
        if (end != nullptr && end > p && end[-1] == '\r') end[-1] = '\0';
        ++lineNo;
        if (!header) {
            if (std::strcmp(p, kHeader) != 0) {
                error = std::string(" is not a call log (first line '") + p + "')";
                return false;
            }
            header = true;
        } else {
            Fields fields(p);
            std::string why;
            if (fields.Count() > 0 && !r.Run(fields, why)) {
                // Appended piece by piece: GCC 12's -Wrestrict misreads the chained operator+ here.
                error = ':';
                error += std::to_string(lineNo);
                error += ": ";
                error += why;
                return false;
            }
        }
        p = next;
    }
    if (!header) {
        error = " is empty";
        return false;
    }
    return true;
}

}  // namespace cabsim::calllog
