// The plug-in as a host meets it: a library opened by path, reached only through its sixteen
// exports. Every call can be written to a call log so that another build can be fed the very
// same sequence and compared.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "plugin/interface.h"
#include "sim/host/guard.h"
#include "sim/host/library.h"

namespace cabsim {

class Plugin {
public:
    Plugin() = default;
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Opens the library and binds all sixteen exports; on failure returns false and says why.
    bool Open(const std::string& path, std::string& error);
    // Every following call is also written to `log` (not owned; nullptr stops the recording).
    void Record(std::FILE* log);

    // The sixteen calls, each written to the call log (when recording) and guarded. The frame's
    // call, made every frame, is defined below, where a host loop can inline it; it takes the
    // state by reference, so that the state is copied once, into the call itself.
#define CABSIM_PLUGIN_CALL(ordinal, name, result, arguments) CABSIM_PLUGIN_DECLARE_##arguments(name, result, arguments)
#define CABSIM_PLUGIN_DECLARE_Frame(name, result, arguments)
#define CABSIM_PLUGIN_DECLARE_None CABSIM_PLUGIN_DECLARE
#define CABSIM_PLUGIN_DECLARE_Int CABSIM_PLUGIN_DECLARE
#define CABSIM_PLUGIN_DECLARE_Vehicle CABSIM_PLUGIN_DECLARE
#define CABSIM_PLUGIN_DECLARE_Beacon CABSIM_PLUGIN_DECLARE
#define CABSIM_PLUGIN_DECLARE(name, result, arguments) result name CABSIGNAL_PARAMS(arguments);
    CABSIGNAL_EXPORTS(CABSIM_PLUGIN_CALL)
#undef CABSIM_PLUGIN_DECLARE
#undef CABSIM_PLUGIN_DECLARE_Beacon
#undef CABSIM_PLUGIN_DECLARE_Vehicle
#undef CABSIM_PLUGIN_DECLARE_Int
#undef CABSIM_PLUGIN_DECLARE_None
#undef CABSIM_PLUGIN_DECLARE_Frame
#undef CABSIM_PLUGIN_CALL
    HandleOutput Elapse(const ATS_VEHICLESTATE& state, int32_t* panel, int32_t* sound);
    // The same call from a host that makes it outside any guard bracket of its own (a frame loop),
    // whose bracket then needs no count of the depth. The result goes straight into `out`, where
    // the host keeps it: returned, it took a detour through the stack on its way there.
    void ElapseOutermost(const ATS_VEHICLESTATE& state, int32_t* panel, int32_t* sound, HandleOutput& out);
    // Writes out what the call log holds so far (it is otherwise written in blocks).
    void FlushLog();
    // How many calls other than the frame's (Elapse) have gone into the library since the count was
    // last reset. The library writes the host's arrays only inside a call, so a host that resets it
    // after a frame and finds none before the next knows that only the frames touched them.
    uint64_t EventCalls() const { return eventCalls_; }
    void ResetEventCalls() { eventCalls_ = 0; }

private:
    // The call log goes through one buffer that is written out in blocks; what is not yet written
    // is handed to the guard, so a fault ends the log with the call that caused it.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A call's log line, one overload per argument list of the interface.
    void LogCall(const char* name);
    void LogCall(const char* name, int32_t value);
    void LogCall(const char* name, const ATS_VEHICLESPEC& vehicle);
    void LogCall(const char* name, const ATS_VEHICLESTATE& state, const int32_t* panel, const int32_t* sound);
    void LogCall(const char* name, const ATS_BEACONDATA& beacon);
    int BufferId(const int32_t* p);

    Library lib_;
    std::FILE* log_ = nullptr;
    static constexpr size_t kLogBlock = 1 << 16;
    static constexpr size_t kLogLine = 512;  // longer than any line the log has
    char logBuf_[kLogBlock + kLogLine];
    size_t logLen_ = 0;
    uint64_t eventCalls_ = 0;
    const int32_t* buffers_[8] = {};  // host buffers seen so far, numbered 1.. in the log

    struct Exports {
#define CABSIM_EXPORT_POINTER(ordinal, name, result, arguments) cabsignal::exports::name name = nullptr;
        CABSIGNAL_EXPORTS(CABSIM_EXPORT_POINTER)
#undef CABSIM_EXPORT_POINTER
    } exports_;
};

[[gnu::always_inline]] inline HandleOutput Plugin::Elapse(const ATS_VEHICLESTATE& state, int32_t* panel, int32_t* sound) {
    if (log_ != nullptr) LogCall("Elapse", state, panel, sound);
    Guard::Enter("Elapse");
    const HandleOutput out = exports_.Elapse(state, panel, sound);
    Guard::Leave();
    return out;
}

[[gnu::always_inline]] inline void Plugin::ElapseOutermost(const ATS_VEHICLESTATE& state, int32_t* panel,
                                                           int32_t* sound, HandleOutput& out) {
    if (log_ != nullptr) LogCall("Elapse", state, panel, sound);
    Guard::EnterOutermost("Elapse");
    out = exports_.Elapse(state, panel, sound);
    Guard::LeaveOutermost();
}

}  // namespace cabsim
