// Replays a call log into a build of the library and writes the replay trace: after every
// Elapse, the returned handles and every panel and sound entry that changed since that buffer
// was last reported. Two builds fed the same log must write the same trace, byte for byte, and
// the trace is what cabsim's host saw while it recorded the log (it takes the sound triggers
// after every frame as cabsim does).
//
//   replay <library> <calls.log> [<trace>|-]
//
// One source for every side: dlopen on Linux, LoadLibrary and __stdcall on Windows, the library
// linked in on WebAssembly; which one is the loader face's business (sim/host/library.h).
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#define REPLAY_CALL __stdcall
#else
#define REPLAY_CALL
#endif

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
#include <type_traits>
#include <vector>

#include "plugin/channels.h"
#include "plugin/records.h"
#include "sim/host/library.h"
#include "sim/host/trace.h"

namespace {

constexpr int kEntries = cabsim::kTraceEntries;
using Buffer = std::array<int32_t, kEntries>;

struct Exports {
    void(REPLAY_CALL* Load)() = nullptr;
    void(REPLAY_CALL* Dispose)() = nullptr;
    int32_t(REPLAY_CALL* GetPluginVersion)() = nullptr;
    void(REPLAY_CALL* SetVehicleSpec)(ATS_VEHICLESPEC) = nullptr;
    void(REPLAY_CALL* Initialize)(int32_t) = nullptr;
    HandleOutput(REPLAY_CALL* Elapse)(ATS_VEHICLESTATE, int32_t*, int32_t*) = nullptr;
    void(REPLAY_CALL* SetPower)(int32_t) = nullptr;
    void(REPLAY_CALL* SetBrake)(int32_t) = nullptr;
    void(REPLAY_CALL* SetReverser)(int32_t) = nullptr;
    void(REPLAY_CALL* KeyDown)(int32_t) = nullptr;
    void(REPLAY_CALL* KeyUp)(int32_t) = nullptr;
    void(REPLAY_CALL* HornBlow)(int32_t) = nullptr;
    void(REPLAY_CALL* DoorOpen)() = nullptr;
    void(REPLAY_CALL* DoorClose)() = nullptr;
    void(REPLAY_CALL* SetSignal)(int32_t) = nullptr;
    void(REPLAY_CALL* SetBeaconData)(ATS_BEACONDATA) = nullptr;
};

// Binds the sixteen exports by name through the loader face (dlopen, LoadLibrary, or the
// library linked into the replayer itself).
bool Bind(const cabsim::Library& library, Exports& e, std::string& error) {
    auto bind = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(library.Find(name));
        if (fn == nullptr) error = std::string("missing export ") + name;
        return fn != nullptr;
    };
    return bind(e.Load, "Load") && bind(e.Dispose, "Dispose") && bind(e.GetPluginVersion, "GetPluginVersion") &&
           bind(e.SetVehicleSpec, "SetVehicleSpec") && bind(e.Initialize, "Initialize") &&
           bind(e.Elapse, "Elapse") && bind(e.SetPower, "SetPower") && bind(e.SetBrake, "SetBrake") &&
           bind(e.SetReverser, "SetReverser") && bind(e.KeyDown, "KeyDown") && bind(e.KeyUp, "KeyUp") &&
           bind(e.HornBlow, "HornBlow") && bind(e.DoorOpen, "DoorOpen") && bind(e.DoorClose, "DoorClose") &&
           bind(e.SetSignal, "SetSignal") && bind(e.SetBeaconData, "SetBeaconData");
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

bool ParseInt(const char* s, int32_t& out) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s, &end, 10);
    if (errno != 0 || end == s || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool ParseHex(const char* s, size_t digits, uint64_t& out) {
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

bool ParseDouble(const char* s, double& out) {
    uint64_t bits = 0;
    if (!ParseHex(s, 16, bits)) return false;
    std::memcpy(&out, &bits, sizeof out);
    return true;
}

bool ParseFloat(const char* s, float& out) {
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
        cabsim::TraceChanges(tag, slot.live.data(), slot.trace, line);
    }

private:
    struct Slot {
        Buffer live;
        cabsim::TraceBuffer trace;
    };
    std::map<int32_t, std::unique_ptr<Slot>> buffers_;
};

struct Replayer {
    Exports lib;
    Buffers buffers;
    std::FILE* trace = nullptr;
    long elapseIndex = 0;
    std::string line;

    // Runs one log line; false (with `error`) on a line it cannot read.
    bool Run(const Fields& f, std::string& error) {
        const std::string op = f[0];
        auto want = [&](size_t n) {
            if (f.Count() == n + 1) return true;
            error = op + " takes " + std::to_string(n) + " argument(s)";
            return false;
        };
        auto ints = [&](int32_t* out, size_t n) {
            if (!want(n)) return false;
            for (size_t i = 0; i < n; ++i) {
                if (!ParseInt(f[i + 1], out[i])) {
                    error = std::string("not an integer: ") + f[i + 1];
                    return false;
                }
            }
            return true;
        };
        int32_t a[5] = {};
        if (op == "Load") {
            if (!want(0)) return false;
            lib.Load();
        } else if (op == "Dispose") {
            if (!want(0)) return false;
            lib.Dispose();
        } else if (op == "GetPluginVersion") {
            if (!want(0)) return false;
            lib.GetPluginVersion();
        } else if (op == "SetVehicleSpec") {
            if (!ints(a, 5)) return false;
            lib.SetVehicleSpec(ATS_VEHICLESPEC{a[0], a[1], {a[2], a[3], a[4]}});
        } else if (op == "Initialize") {
            if (!ints(a, 1)) return false;
            lib.Initialize(a[0]);
        } else if (op == "Elapse") {
            return Elapse(f, error);
        } else if (op == "SetPower") {
            if (!ints(a, 1)) return false;
            lib.SetPower(a[0]);
        } else if (op == "SetBrake") {
            if (!ints(a, 1)) return false;
            lib.SetBrake(a[0]);
        } else if (op == "SetReverser") {
            if (!ints(a, 1)) return false;
            lib.SetReverser(a[0]);
        } else if (op == "KeyDown") {
            if (!ints(a, 1)) return false;
            lib.KeyDown(a[0]);
        } else if (op == "KeyUp") {
            if (!ints(a, 1)) return false;
            lib.KeyUp(a[0]);
        } else if (op == "HornBlow") {
            if (!ints(a, 1)) return false;
            lib.HornBlow(a[0]);
        } else if (op == "DoorOpen") {
            if (!want(0)) return false;
            lib.DoorOpen();
        } else if (op == "DoorClose") {
            if (!want(0)) return false;
            lib.DoorClose();
        } else if (op == "SetSignal") {
            if (!ints(a, 1)) return false;
            lib.SetSignal(a[0]);
        } else if (op == "SetBeaconData") {
            if (!want(4)) return false;
            ATS_BEACONDATA b{};
            if (!ParseInt(f[1], b.type) || !ParseInt(f[2], b.signal) || !ParseFloat(f[3], b.distance) ||
                !ParseInt(f[4], b.data)) {
                error = "bad SetBeaconData arguments";
                return false;
            }
            lib.SetBeaconData(b);
        } else {
            error = "unknown call " + op;
            return false;
        }
        return true;
    }

    bool Elapse(const Fields& f, std::string& error) {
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
        const HandleOutput out = lib.Elapse(s, panel, sound);

        cabsim::TraceHead(elapseIndex++, out, line);
        buffers.Report(panelId, 'p', line);
        buffers.Report(soundId, 's', line);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), trace);
        // As the host does after every frame: every sound triggered once is started, and the
        // entry left at "continue" (the library never writes a trigger back itself).
        if (sound != nullptr)
            for (int i = 0; i < kEntries; ++i)
                if (sound[i] == cabsignal::kSoundPlayOnce) sound[i] = cabsignal::kSoundContinue;
        return true;
    }
};

std::vector<char> ReadAll(std::FILE* in) {
    std::vector<char> text;
    char chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) text.insert(text.end(), chunk, chunk + n);
    text.push_back('\0');
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s <library> <calls.log> [<trace>|-]\n", argv[0]);
        return 2;
    }
    std::FILE* in = std::fopen(argv[2], "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "replay: cannot open %s\n", argv[2]);
        return 2;
    }
    std::vector<char> text = ReadAll(in);
    std::fclose(in);

    Replayer r;
    const bool toStdout = argc == 3 || std::strcmp(argv[3], "-") == 0;
#if defined(_WIN32)
    if (toStdout) _setmode(_fileno(stdout), _O_BINARY);  // the trace is compared byte for byte
#endif
    r.trace = toStdout ? stdout : std::fopen(argv[3], "wb");
    if (r.trace == nullptr) {
        std::fprintf(stderr, "replay: cannot write %s\n", argv[3]);
        return 2;
    }

    cabsim::Library library;
    std::string error;
    if (!library.Open(argv[1], error) || !Bind(library, r.lib, error)) {
        std::fprintf(stderr, "replay: %s\n", error.c_str());
        return 2;
    }

    long lineNo = 0;
    bool header = false;
    for (char* p = text.data(); *p != '\0';) {
        char* end = std::strchr(p, '\n');
        char* next = end != nullptr ? end + 1 : p + std::strlen(p);
        if (end != nullptr) *end = '\0';
        if (end != nullptr && end > p && end[-1] == '\r') end[-1] = '\0';
        ++lineNo;
        if (!header) {
            if (std::strcmp(p, "cabsignal-calls 1") != 0) {
                std::fprintf(stderr, "replay: %s is not a call log (first line '%s')\n", argv[2], p);
                return 2;
            }
            header = true;
        } else {
            Fields fields(p);
            if (fields.Count() > 0 && !r.Run(fields, error)) {
                std::fprintf(stderr, "replay: %s:%ld: %s\n", argv[2], lineNo, error.c_str());
                return 2;
            }
        }
        p = next;
    }
    if (!header) {
        std::fprintf(stderr, "replay: %s is empty\n", argv[2]);
        return 2;
    }
    if (std::fflush(r.trace) != 0 || (!toStdout && std::fclose(r.trace) != 0)) {
        std::fprintf(stderr, "replay: writing the trace failed\n");
        return 2;
    }
    return 0;
}
