#include "sim/host/plugin.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdarg>

#include "sim/host/guard.h"

namespace cabsim {

namespace {
template <typename F>
bool Bind(const Library& lib, F& fn, const char* name, const std::string& path, std::string& error) {
    fn = reinterpret_cast<F>(lib.Find(name));
    if (fn == nullptr) {
        error = path + ": the library has no export " + name;
        return false;
    }
    return true;
}

uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }
uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

// Brackets one call into the library for the guard.
struct InLibrary {
    explicit InLibrary(const char* call) { Guard::Enter(call); }
    ~InLibrary() { Guard::Leave(); }
    InLibrary(const InLibrary&) = delete;
    InLibrary& operator=(const InLibrary&) = delete;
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
    return Bind(lib_, load_, "Load", path, error) && Bind(lib_, dispose_, "Dispose", path, error) &&
           Bind(lib_, version_, "GetPluginVersion", path, error) &&
           Bind(lib_, spec_, "SetVehicleSpec", path, error) && Bind(lib_, init_, "Initialize", path, error) &&
           Bind(lib_, elapse_, "Elapse", path, error) && Bind(lib_, power_, "SetPower", path, error) &&
           Bind(lib_, brake_, "SetBrake", path, error) && Bind(lib_, reverser_, "SetReverser", path, error) &&
           Bind(lib_, keyDown_, "KeyDown", path, error) && Bind(lib_, keyUp_, "KeyUp", path, error) &&
           Bind(lib_, horn_, "HornBlow", path, error) && Bind(lib_, doorOpen_, "DoorOpen", path, error) &&
           Bind(lib_, doorClose_, "DoorClose", path, error) && Bind(lib_, signal_, "SetSignal", path, error) &&
           Bind(lib_, beacon_, "SetBeaconData", path, error);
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

void Plugin::LogInt(const char* name, int32_t v) { Log("%s %" PRId32 "\n", name, v); }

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

void Plugin::Load() {
    Log("Load\n");
    InLibrary in("Load");
    load_();
}
void Plugin::Dispose() {
    Log("Dispose\n");
    InLibrary in("Dispose");
    dispose_();
    FlushLog();
}
int32_t Plugin::GetPluginVersion() {
    Log("GetPluginVersion\n");
    InLibrary in("GetPluginVersion");
    return version_();
}
void Plugin::SetVehicleSpec(const ATS_VEHICLESPEC& s) {
    Log("SetVehicleSpec %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 "\n", s.brakeNotchCount,
        s.powerNotchCount, s.reserved[0], s.reserved[1], s.reserved[2]);
    InLibrary in("SetVehicleSpec");
    spec_(s);
}
void Plugin::Initialize(int32_t code) {
    LogInt("Initialize", code);
    InLibrary in("Initialize");
    init_(code);
}
HandleOutput Plugin::Elapse(const ATS_VEHICLESTATE& st, int32_t* panel, int32_t* sound) {
    if (log_ != nullptr) {
        Log("Elapse %016" PRIx64 " %08" PRIx32 " %" PRId32 " %08" PRIx32, Bits(st.location), Bits(st.speed), st.time,
            Bits(st.brakeCylinderPressure));
        for (float r : st.reserved) Log(" %08" PRIx32, Bits(r));
        // Numbered in a fixed order (the sound array first, as every log so far has it): the
        // order in which a call's arguments are evaluated differs between compilers.
        const int soundId = BufferId(sound);
        const int panelId = BufferId(panel);
        Log(" %d %d\n", panelId, soundId);
    }
    InLibrary in("Elapse");
    return elapse_(st, panel, sound);
}
void Plugin::SetPower(int32_t n) {
    LogInt("SetPower", n);
    InLibrary in("SetPower");
    power_(n);
}
void Plugin::SetBrake(int32_t n) {
    LogInt("SetBrake", n);
    InLibrary in("SetBrake");
    brake_(n);
}
void Plugin::SetReverser(int32_t n) {
    LogInt("SetReverser", n);
    InLibrary in("SetReverser");
    reverser_(n);
}
void Plugin::KeyDown(int32_t k) {
    LogInt("KeyDown", k);
    InLibrary in("KeyDown");
    keyDown_(k);
}
void Plugin::KeyUp(int32_t k) {
    LogInt("KeyUp", k);
    InLibrary in("KeyUp");
    keyUp_(k);
}
void Plugin::HornBlow(int32_t n) {
    LogInt("HornBlow", n);
    InLibrary in("HornBlow");
    horn_(n);
}
void Plugin::DoorOpen() {
    Log("DoorOpen\n");
    InLibrary in("DoorOpen");
    doorOpen_();
}
void Plugin::DoorClose() {
    Log("DoorClose\n");
    InLibrary in("DoorClose");
    doorClose_();
}
void Plugin::SetSignal(int32_t aspect) {
    LogInt("SetSignal", aspect);
    InLibrary in("SetSignal");
    signal_(aspect);
}
void Plugin::SetBeaconData(const ATS_BEACONDATA& b) {
    Log("SetBeaconData %" PRId32 " %" PRId32 " %08" PRIx32 " %" PRId32 "\n", b.type, b.signal, Bits(b.distance),
        b.data);
    InLibrary in("SetBeaconData");
    beacon_(b);
}

}  // namespace cabsim
