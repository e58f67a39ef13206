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

#include "plugin/atsplugin.h"
#include "plugin/channels.h"
#include "plugin/interface.h"
#include "sim/host/trace.h"

namespace cabsim::calllog {

inline constexpr const char* kHeader = "cabsignal-calls 1";
inline constexpr int kEntries = kTraceEntries;
using Buffer = std::array<int32_t, kEntries>;
// The recorder numbers the host's arrays 1 to 8 as it meets them; 0 would be no array at all.
inline constexpr int32_t kMaxBufferId = 8;
// The longest line a recorder writes is an Elapse of about 130 characters.
inline constexpr size_t kMaxLine = 1024;

// A piece of the log for a message: a few dozen characters, however long the input.
inline std::string Excerpt(const char* s) {
    constexpr size_t kShown = 40;
    const size_t n = std::strlen(s);
    return n <= kShown ? std::string(s) : std::string(s, kShown) + "... (" + std::to_string(n) + " characters)";
}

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
    // `id` from 1 to kMaxBufferId.
    int32_t* Get(int32_t id) {
        auto& slot = buffers_[id];
        if (!slot) {
            slot = std::make_unique<Slot>();
            slot->live.fill(0);
        }
        return slot->live.data();
    }

    // Appends the entries of buffer `id` that changed since its last report.
    void Report(int32_t id, char tag, std::string& line) {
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
    // Told where the replay stands before each call: the log line (-1: still the same one), the
    // frame (-1 before the first) and, for an Elapse, the state it passes.
    void (*where)(long line, long frame, const ATS_VEHICLESTATE* state) = nullptr;

    // Runs one log line; false (with `error`) on a line it cannot read. Each call is read by its
    // argument list in the interface table.
    bool Run(const Fields& f, std::string& error) {
        const std::string op = f[0];
        if (op.size() > 40) {
            error = "unknown call " + Excerpt(f[0]);
            return false;
        }
        // As a host: a library of another interface is not talked to any further.
        if (op == "GetPluginVersion") {
            if (!Ints(f, nullptr, 0, error)) return false;
            if (const int32_t v = lib.GetPluginVersion(); v != cabsignal::kPluginVersion) {
                char b[64];
                std::snprintf(b, sizeof b, "plug-in interface version 0x%08x, expected 0x%08x", static_cast<unsigned>(v),
                              static_cast<unsigned>(cabsignal::kPluginVersion));
                error = b;
                return false;
            }
            return true;
        }
#define CABSIM_REPLAY_CALL(ordinal, name, result, arguments) \
    if (op == #name) return Run##arguments(f, error, [&](auto... a) { return lib.name(a...); });
        CABSIGNAL_EXPORTS(CABSIM_REPLAY_CALL)
#undef CABSIM_REPLAY_CALL
        error = "unknown call " + Excerpt(op.c_str());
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
                error = "not an integer: " + Excerpt(f[i + 1]);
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
        ok = ok && ParseInt(f[10], panelId) && ParseInt(f[11], soundId);
        if (!ok) {
            error = "bad Elapse arguments";
            return false;
        }
        for (const int32_t id : {panelId, soundId}) {
            if (id < 1 || id > kMaxBufferId) {
                error = "Elapse names the host array " + std::to_string(id) + "; a log numbers them 1 to " +
                        std::to_string(kMaxBufferId);
                return false;
            }
        }
        int32_t* panel = buffers.Get(panelId);
        int32_t* sound = buffers.Get(soundId);
        if (where != nullptr) where(-1, elapseIndex, &s);
        const HandleOutput out = call(s, panel, sound);

        TraceHead(elapseIndex++, out, line);
        buffers.Report(panelId, 'p', line);
        buffers.Report(soundId, 's', line);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), trace);
        // As cabsim's host does after every frame: every sound triggered once is started and its
        // entry left at "continue" (the library never writes a trigger back itself), so the trace
        // is what the host saw while it recorded the log.
        for (int i = 0; i < kEntries; ++i)
            if (sound[i] == cabsignal::kSoundPlayOnce) sound[i] = cabsignal::kSoundContinue;
        return true;
    }
};

// Runs every line of a call log, read from `in` piece by piece (memory stays small whatever the
// log's size), through `r`. On a log it cannot read, returns false with what follows the file
// name in a message: ":LINE: reason", " is not a call log (...)" or " is empty"; nothing after a
// bad line is run.
template <class Lib>
bool Replay(std::FILE* in, Replayer<Lib>& r, std::string& error) {
    long lineNo = 0;
    bool header = false;
    std::string line;
    char chunk[1 << 16];
    auto fail = [&](const std::string& why) {
        // Appended piece by piece: GCC 12's -Wrestrict misreads the chained operator+ here.
        error = ':';
        error += std::to_string(lineNo);
        error += ": ";
        error += why;
        return false;
    };
    // One whole line, without its line end.
    auto run = [&]() {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (std::memchr(line.data(), '\0', line.size()) != nullptr)
            return fail("a NUL byte at character " + std::to_string(std::strlen(line.c_str()) + 1) +
                        "; a call log is text");
        if (!header) {
            if (line != kHeader) {
                error = " is not a call log (first line '" + Excerpt(line.c_str()) + "')";
                return false;
            }
            header = true;
            return true;
        }
        if (r.where != nullptr) r.where(lineNo, r.elapseIndex - 1, nullptr);
        Fields fields(line.data());
        std::string why;
        return fields.Count() == 0 || r.Run(fields, why) || fail(why);
    };
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        for (size_t from = 0; from < n;) {
            const char* nl = static_cast<const char*>(std::memchr(chunk + from, '\n', n - from));
            const size_t to = nl != nullptr ? static_cast<size_t>(nl - chunk) : n;
            line.append(chunk + from, to - from);
            if (line.size() > kMaxLine) {
                ++lineNo;
                return fail("a line of more than " + std::to_string(kMaxLine) + " bytes (it starts '" +
                            Excerpt(line.substr(0, 40).c_str()) + "')");
            }
            if (nl == nullptr) break;
            if (!run()) return false;
            line.clear();
            from = to + 1;
        }
    }
    if (std::ferror(in)) {
        error = ": read error";
        return false;
    }
    if (!line.empty() && !run()) return false;
    if (!header) {
        error = " is empty";
        return false;
    }
    return true;
}

}  // namespace cabsim::calllog
