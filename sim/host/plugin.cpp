#include "sim/host/plugin.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdarg>
#include <string_view>

#include "sim/compat/numbers.h"
#include "sim/host/guard.h"

namespace cabsim {

namespace {
uint64_t Bits(double v) { return compat::BitCast<uint64_t>(v); }
uint32_t Bits(float v) { return compat::BitCast<uint32_t>(v); }

// Brackets one call into the library for the guard.
struct InLibrary {
    explicit InLibrary(const char* call) { Guard::Enter(call); }
    ~InLibrary() { Guard::Leave(); }
    InLibrary(const InLibrary&) = delete;
    InLibrary& operator=(const InLibrary&) = delete;
};

// Writes the call log out when it goes, if asked to.
struct FlushAfter {
    FlushAfter(Plugin& p, bool when) : plugin(p), flush(when) {}
    ~FlushAfter() {
        if (flush) plugin.FlushLog();
    }
    FlushAfter(const FlushAfter&) = delete;
    FlushAfter& operator=(const FlushAfter&) = delete;
    Plugin& plugin;
    bool flush;
};
}  // namespace

Plugin::~Plugin() {
    FlushLog();
    if (log_ != nullptr) Guard::PendingLog(nullptr, nullptr, nullptr);
}

void Plugin::Log(const char* format, ...) {
    if (log_ == nullptr) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(logBuf_ + logLen_, kLogLine, format, args);
    va_end(args);
    if (n > 0) logLen_ += std::min(static_cast<size_t>(n), kLogLine - 1);
    if (logLen_ >= kLogBlock) FlushLog();
}

void Plugin::FlushLog() {
    if (log_ == nullptr || logLen_ == 0) return;
    // A failed write shows as the file's error when the outputs are committed.
    (void)std::fwrite(logBuf_, 1, logLen_, log_);
    (void)std::fflush(log_);
    logLen_ = 0;
}

bool Plugin::Open(const std::string& path, std::string& error) {
    {
        // Loading runs the library's own initialisers: guarded like any call into it.
        InLibrary in("the library's start-up code");
        if (!lib_.Open(path, error)) return false;
    }
    // Every export is bound, or the library is refused naming the first one it lacks.
#define CABSIM_BIND_EXPORT(ordinal, name, result, arguments)                         \
    exports_.name = reinterpret_cast<cabsignal::exports::name>(lib_.Find(#name));    \
    if (exports_.name == nullptr) {                                                  \
        error = path + ": the library has no export " #name;                         \
        return false;                                                                \
    }
    CABSIGNAL_EXPORTS(CABSIM_BIND_EXPORT)
#undef CABSIM_BIND_EXPORT
    return true;
}

void Plugin::Record(std::FILE* log) {
    FlushLog();
    log_ = log;
    if (log_ == nullptr) {
        Guard::PendingLog(nullptr, nullptr, nullptr);
        return;
    }
    Guard::PendingLog(log_, logBuf_, &logLen_);
    Log("cabsignal-calls 1\n");
}

int Plugin::BufferId(const int32_t* p) {
    if (p == nullptr) return 0;
    for (int i = 0; i < 8; ++i) {
        if (buffers_[i] == p) return i + 1;
        if (buffers_[i] == nullptr) {
            buffers_[i] = p;
            return i + 1;
        }
    }
    return 8;  // more distinct buffers than any host uses; the replay reuses the last one
}

void Plugin::LogCall(const char* name) { Log("%s\n", name); }
void Plugin::LogCall(const char* name, int32_t value) { Log("%s %" PRId32 "\n", name, value); }
void Plugin::LogCall(const char* name, const ATS_VEHICLESPEC& s) {
    Log("%s %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 "\n", name, s.brakeNotchCount,
        s.powerNotchCount, s.reserved[0], s.reserved[1], s.reserved[2]);
}
void Plugin::LogCall(const char* name, const ATS_VEHICLESTATE& st, const int32_t* panel, const int32_t* sound) {
    Log("%s %016" PRIx64 " %08" PRIx32 " %" PRId32 " %08" PRIx32, name, Bits(st.location), Bits(st.speed), st.time,
        Bits(st.brakeCylinderPressure));
    for (float r : st.reserved) Log(" %08" PRIx32, Bits(r));
    // Numbered in a fixed order (the sound array first, as every log so far has it): the
    // order in which a call's arguments are evaluated differs between compilers.
    const int soundId = BufferId(sound);
    const int panelId = BufferId(panel);
    Log(" %d %d\n", panelId, soundId);
}
void Plugin::LogCall(const char* name, const ATS_BEACONDATA& b) {
    Log("%s %" PRId32 " %" PRId32 " %08" PRIx32 " %" PRId32 "\n", name, b.type, b.signal, Bits(b.distance), b.data);
}

// Each call: its log line (when recording), then the export, bracketed for the guard. After
// Dispose the log is written out, so that a recording is whole on disk once the library is done.
// The frame's call is in the header (its argument list is the only one of its kind).
#define CABSIM_PLUGIN_CALL(ordinal, name, result, arguments) CABSIM_PLUGIN_DEFINE_##arguments(name, result, arguments)
#define CABSIM_PLUGIN_DEFINE_Frame(name, result, arguments)
#define CABSIM_PLUGIN_DEFINE_None CABSIM_PLUGIN_DEFINE
#define CABSIM_PLUGIN_DEFINE_Int CABSIM_PLUGIN_DEFINE
#define CABSIM_PLUGIN_DEFINE_Vehicle CABSIM_PLUGIN_DEFINE
#define CABSIM_PLUGIN_DEFINE_Beacon CABSIM_PLUGIN_DEFINE
#define CABSIM_PLUGIN_DEFINE(name, result, arguments)                            \
    result Plugin::name CABSIGNAL_PARAMS(arguments) {                            \
        ++eventCalls_;                                                           \
        if (log_ != nullptr) LogCall(#name CABSIM_LOG_ARGS_##arguments);         \
        const FlushAfter flush(*this, std::string_view(#name) == "Dispose");     \
        InLibrary in(#name);                                                     \
        return exports_.name CABSIGNAL_ARGS(arguments);                        \
    }
#define CABSIM_LOG_ARGS_None
#define CABSIM_LOG_ARGS_Int , value
#define CABSIM_LOG_ARGS_Vehicle , vehicle
#define CABSIM_LOG_ARGS_Beacon , beacon
CABSIGNAL_EXPORTS(CABSIM_PLUGIN_CALL)
#undef CABSIM_PLUGIN_CALL

}  // namespace cabsim
