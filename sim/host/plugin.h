// The plug-in as a host meets it: a library opened by path, reached only through its sixteen
// exports. Every call can be written to a call log so that another build can be fed the very
// same sequence and compared.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "plugin/exports.h"
#include "plugin/records.h"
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

    void Load();
    void Dispose();
    int32_t GetPluginVersion();
    void SetVehicleSpec(const ATS_VEHICLESPEC& vehicle);
    void Initialize(int32_t code);
    HandleOutput Elapse(const ATS_VEHICLESTATE& state, int32_t* panel, int32_t* sound);
    void SetPower(int32_t n);
    void SetBrake(int32_t n);
    void SetReverser(int32_t n);
    void KeyDown(int32_t k);
    void KeyUp(int32_t k);
    void HornBlow(int32_t n);
    void DoorOpen();
    void DoorClose();
    void SetSignal(int32_t aspect);
    void SetBeaconData(const ATS_BEACONDATA& beacon);
    // Writes out what the call log holds so far (it is otherwise written in blocks).
    void FlushLog();

private:
    // The call log goes through one buffer that is written out in blocks; what is not yet written
    // is handed to the guard, so a fault ends the log with the call that caused it.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogInt(const char* name, int32_t v);
    int BufferId(const int32_t* p);

    Library lib_;
    std::FILE* log_ = nullptr;
    static constexpr size_t kLogBlock = 1 << 16;
    static constexpr size_t kLogLine = 512;  // longer than any line the log has
    char logBuf_[kLogBlock + kLogLine];
    size_t logLen_ = 0;
    const int32_t* buffers_[8] = {};  // host buffers seen so far, numbered 1.. in the log

    void(ATS_CALL* load_)() = nullptr;
    void(ATS_CALL* dispose_)() = nullptr;
    int32_t(ATS_CALL* version_)() = nullptr;
    void(ATS_CALL* spec_)(ATS_VEHICLESPEC) = nullptr;
    void(ATS_CALL* init_)(int32_t) = nullptr;
    HandleOutput(ATS_CALL* elapse_)(ATS_VEHICLESTATE, int32_t*, int32_t*) = nullptr;
    void(ATS_CALL* power_)(int32_t) = nullptr;
    void(ATS_CALL* brake_)(int32_t) = nullptr;
    void(ATS_CALL* reverser_)(int32_t) = nullptr;
    void(ATS_CALL* keyDown_)(int32_t) = nullptr;
    void(ATS_CALL* keyUp_)(int32_t) = nullptr;
    void(ATS_CALL* horn_)(int32_t) = nullptr;
    void(ATS_CALL* doorOpen_)() = nullptr;
    void(ATS_CALL* doorClose_)() = nullptr;
    void(ATS_CALL* signal_)(int32_t) = nullptr;
    void(ATS_CALL* beacon_)(ATS_BEACONDATA) = nullptr;
};

}  // namespace cabsim
