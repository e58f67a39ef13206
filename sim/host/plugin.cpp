#include "sim/host/plugin.h"

#include <bit>
#include <cinttypes>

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
}  // namespace

Plugin::~Plugin() = default;

bool Plugin::Open(const std::string& path, std::string& error) {
    if (!lib_.Open(path, error)) return false;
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
    log_ = log;
    if (log_ != nullptr) std::fputs("cabsignal-calls 1\n", log_);
}

void Plugin::LogInt(const char* name, int32_t v) {
    if (log_ != nullptr) std::fprintf(log_, "%s %" PRId32 "\n", name, v);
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

void Plugin::Load() {
    if (log_ != nullptr) std::fputs("Load\n", log_);
    load_();
}
void Plugin::Dispose() {
    if (log_ != nullptr) std::fputs("Dispose\n", log_);
    dispose_();
}
int32_t Plugin::GetPluginVersion() {
    if (log_ != nullptr) std::fputs("GetPluginVersion\n", log_);
    return version_();
}
void Plugin::SetVehicleSpec(const ATS_VEHICLESPEC& s) {
    if (log_ != nullptr)
        std::fprintf(log_, "SetVehicleSpec %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 "\n",
                     s.brakeNotchCount, s.powerNotchCount, s.reserved[0], s.reserved[1], s.reserved[2]);
    spec_(s);
}
void Plugin::Initialize(int32_t code) {
    LogInt("Initialize", code);
    init_(code);
}
HandleOutput Plugin::Elapse(const ATS_VEHICLESTATE& st, int32_t* panel, int32_t* sound) {
    if (log_ != nullptr) {
        std::fprintf(log_, "Elapse %016" PRIx64 " %08" PRIx32 " %" PRId32 " %08" PRIx32, Bits(st.location),
                     Bits(st.speed), st.time, Bits(st.brakeCylinderPressure));
        for (float r : st.reserved) std::fprintf(log_, " %08" PRIx32, Bits(r));
        // Numbered in a fixed order (the sound array first, as every log so far has it): the
        // order in which a call's arguments are evaluated differs between compilers.
        const int soundId = BufferId(sound);
        const int panelId = BufferId(panel);
        std::fprintf(log_, " %d %d\n", panelId, soundId);
    }
    return elapse_(st, panel, sound);
}
void Plugin::SetPower(int32_t n) {
    LogInt("SetPower", n);
    power_(n);
}
void Plugin::SetBrake(int32_t n) {
    LogInt("SetBrake", n);
    brake_(n);
}
void Plugin::SetReverser(int32_t n) {
    LogInt("SetReverser", n);
    reverser_(n);
}
void Plugin::KeyDown(int32_t k) {
    LogInt("KeyDown", k);
    keyDown_(k);
}
void Plugin::KeyUp(int32_t k) {
    LogInt("KeyUp", k);
    keyUp_(k);
}
void Plugin::HornBlow(int32_t n) {
    LogInt("HornBlow", n);
    horn_(n);
}
void Plugin::DoorOpen() {
    if (log_ != nullptr) std::fputs("DoorOpen\n", log_);
    doorOpen_();
}
void Plugin::DoorClose() {
    if (log_ != nullptr) std::fputs("DoorClose\n", log_);
    doorClose_();
}
void Plugin::SetSignal(int32_t aspect) {
    LogInt("SetSignal", aspect);
    signal_(aspect);
}
void Plugin::SetBeaconData(const ATS_BEACONDATA& b) {
    if (log_ != nullptr)
        std::fprintf(log_, "SetBeaconData %" PRId32 " %" PRId32 " %08" PRIx32 " %" PRId32 "\n", b.type, b.signal,
                     Bits(b.distance), b.data);
    beacon_(b);
}

}  // namespace cabsim
