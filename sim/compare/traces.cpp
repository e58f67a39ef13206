/*
 * Finds where two replay traces of one call log differ, and names the place by the log. ReadFrames
 * keeps an entry for each Elapse call, and CompareTraces then reads both traces in step, line k of
 * each belonging to entry k. A trace line need not name every channel, so each side builds up its
 * own TraceState, and lines have to be applied in order with none skipped. The two states are
 * compared after each frame, and a differing slot becomes one Divergence.
 */
#include "sim/compare/traces.h"

#include <array>
#include <fstream>
#include <map>
#include <sstream>

#include "sim/host/calllog.h"
#include "sim/host/platform.h"
#include "sim/run/channel_table.h"

namespace cabsim::compare {

namespace {

// The position in the vector is the 0-based frame number, while `call` counts all calls from 1.
struct FrameAt {
    int64_t call;
    int32_t time;
    double location;
};

// The Elapse calls of a log: which call each is, and its time and position.
bool ReadFrames(const std::string& path, std::vector<FrameAt>& frames, int64_t& calls, std::string& error) {
    std::ifstream in(PathOf(path), std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line.rfind(calllog::kHeader, 0) != 0) {
        error = path + " is not a call log";
        return false;
    }
    calls = 0;
    while (std::getline(in, line)) {
        // The file is read in binary, so a CRLF ending leaves its '\r' here; without this a blank
        // line would be counted as a call.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // Counted before the Elapse test, so that numbers cover every call: if the first Elapse is
        // the third call, it is entry 0 with call 3.
        ++calls;
        if (line.rfind("Elapse ", 0) != 0) continue;
        calllog::Fields f(line.data());
        FrameAt at{calls, 0, 0.0};
        // Field 0 is the call's name, so these are its first and third arguments, out of eleven.
        if (f.Count() != 12 || !calllog::ParseDouble(f[1], at.location) || !calllog::ParseInt(f[3], at.time)) {
            error = path + ": call " + std::to_string(calls) + ": bad Elapse arguments";
            return false;
        }
        frames.push_back(at);
    }
    return true;
}

// The state a replay trace describes after each frame: handles, then panel and sound.
struct TraceState {
    // Slots 0 to 3 are the handles, followed by kEntries panel slots and then kEntries sound
    // slots.
    static constexpr int kSize = 4 + 2 * calllog::kEntries;
    std::array<int32_t, kSize> v{};
    // Applies one trace line; false on a line it cannot read.
    bool Apply(std::string& line) {
        // Fields 1 to 4 are the handles and have to be on every line; channels not named after
        // them keep their earlier values. A line refused midway may leave the state partly
        // updated.
        calllog::Fields f(line.data());
        if (f.Count() < 5) return false;
        for (int i = 0; i < 4; ++i)
            if (!calllog::ParseInt(f[static_cast<size_t>(i) + 1], v[static_cast<size_t>(i)])) return false;
        for (size_t k = 5; k < f.Count(); ++k) {
            const char* item = f[k];
            const char tag = item[0];
            const char* eq = std::strchr(item, '=');
            if ((tag != 'p' && tag != 's') || eq == nullptr) return false;
            // atoi stops at the '=', so "p11=60" gives index 11, which is stored in slot 15.
            const int index = std::atoi(item + 1);
            int32_t value = 0;
            if (index < 0 || index >= calllog::kEntries || !calllog::ParseInt(eq + 1, value)) return false;
            v[static_cast<size_t>(4 + (tag == 's' ? calllog::kEntries : 0) + index)] = value;
        }
        return true;
    }
};

// Undoes the slot numbering of TraceState: slot 15 is 11 past the handles, hence panel channel 11.
std::string SlotName(size_t slot) {
    static constexpr const char* kHandle[4] = {"brake", "power", "reverser", "constantSpeed"};
    if (slot < 4) return std::string("handle ") + kHandle[slot];
    const int i = static_cast<int>(slot - 4);
    return i < calllog::kEntries ? ChannelName(true, i) : ChannelName(false, i - calllog::kEntries);
}

}  // namespace

bool CompareTraces(const std::string& log, const std::string& traceA, const std::string& traceB, bool all,
                   Comparison& out, std::string& error) {
    std::vector<FrameAt> frames;
    if (!ReadFrames(log, frames, out.calls, error)) return false;
    std::ifstream a(PathOf(traceA), std::ios::binary), b(PathOf(traceB), std::ios::binary);
    if (!a || !b) {
        error = "cannot read the replay traces";
        return false;
    }
    TraceState sa, sb;
    std::map<size_t, size_t> seen;  // slot -> index into divergences
    std::string la, lb;
    for (int64_t k = 0;; ++k) {
        // Both lines are read before either result is tested, which keeps the two files in step.
        const bool ga = static_cast<bool>(std::getline(a, la)), gb = static_cast<bool>(std::getline(b, lb));
        if (!ga && !gb) break;
        // The second test also keeps frames[k] below within range when the traces hold more lines
        // than the log has Elapse calls.
        if (ga != gb || k >= static_cast<int64_t>(frames.size())) {
            error = "the replay traces have different lengths (one build stopped early)";
            out.stoppedEarly = true;
            return false;
        }
        if (!sa.Apply(la) || !sb.Apply(lb)) {
            error = "unreadable replay trace at frame " + std::to_string(k);
            return false;
        }
        out.frames = k + 1;
        if (sa.v == sb.v) continue;
        for (size_t slot = 0; slot < sa.v.size(); ++slot) {
            if (sa.v[slot] == sb.v[slot]) continue;
            auto it = seen.find(slot);
            if (it != seen.end()) {
                // A slot differing in frames 3, 4 and 9 keeps one entry, placed at frame 3, with a
                // count of 3.
                ++out.divergences[it->second].frames;
                continue;
            }
            const FrameAt& at = frames[static_cast<size_t>(k)];
            seen[slot] = out.divergences.size();
            out.divergences.push_back(Divergence{at.call, k, at.time, at.location, SlotName(slot), sa.v[slot], sb.v[slot], 1});
            // Slots are scanned upwards, so when several first differ in the same frame the lowest
            // is reported, a handle before a panel channel.
            if (!all) return true;
        }
    }
    return true;
}

}  // namespace cabsim::compare
