/*
 * Loads a train library at run time and passes the host's calls on to it, first writing each call
 * as one line of text when a log is set. Open has to succeed before a call is passed on, because
 * the forwarding methods use the bound pointers without checking them. Record writes the log's
 * header, so it belongs ahead of the first call that the log should hold. The log keeps what goes
 * into the library, not what comes back, with floating-point values stored bit for bit so that a
 * replay can feed in the same input.
 */
#include "sim/loader.h"

#include <dlfcn.h>

#include <bit>
#include <cinttypes>

namespace cabsim {

namespace {
// F is deduced from the member passed in, so the cast always matches that member's type. Only the
// name is looked up: a library whose function has another signature still binds.
template <typename F>
bool Bind(void* handle, F& fn, const char* name, std::string& error) {
    fn = reinterpret_cast<F>(dlsym(handle, name));
    if (fn == nullptr) {
        error = std::string("the library has no export ") + name;
        return false;
    }
    return true;
}

// Hexadecimal bits keep the exact value, which a rounded decimal might not: 1.0f is logged as
// 3f800000.
uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }
uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }
}  // namespace

// Unloading invalidates the bound pointers, so no call may be running or follow. A failed dlopen
// leaves the handle null and nothing to close.
Plugin::~Plugin() {
    if (handle_ != nullptr) dlclose(handle_);
}

bool Plugin::Open(const std::string& path, std::string& error) {
    // A path without a slash would be searched for on the library path, not taken as given.
    std::string p = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves the library's undefined functions at once, so a missing dependency fails
    // here and not in the middle of a run. RTLD_LOCAL keeps its symbols from serving libraries
    // loaded later.
    handle_ = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // dlerror clears its message when read, so the result is kept and tested instead of being
        // asked for twice.
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why != nullptr ? why : "unknown error");
        return false;
    }
    // The chain stops at the first missing export, which `error` then names. The library stays
    // loaded after such a failure until the destructor closes it.
    return Bind(handle_, load_, "Load", error) && Bind(handle_, dispose_, "Dispose", error) &&
           Bind(handle_, version_, "GetPluginVersion", error) &&
           Bind(handle_, spec_, "SetVehicleSpec", error) && Bind(handle_, init_, "Initialize", error) &&
           Bind(handle_, elapse_, "Elapse", error) && Bind(handle_, power_, "SetPower", error) &&
           Bind(handle_, brake_, "SetBrake", error) && Bind(handle_, reverser_, "SetReverser", error) &&
           Bind(handle_, keyDown_, "KeyDown", error) && Bind(handle_, keyUp_, "KeyUp", error) &&
           Bind(handle_, horn_, "HornBlow", error) && Bind(handle_, doorOpen_, "DoorOpen", error) &&
           Bind(handle_, doorClose_, "DoorClose", error) && Bind(handle_, signal_, "SetSignal", error) &&
           Bind(handle_, beacon_, "SetBeaconData", error);
}

// The stream is borrowed: nothing here closes it, so the caller must keep it open while calls are
// made. Null turns logging off.
void Plugin::Record(std::FILE* log) {
    log_ = log;
    if (log_ != nullptr) std::fputs("cabsignal-calls 1\n", log_);
}

void Plugin::LogInt(const char* name, int32_t v) {
    if (log_ != nullptr) std::fprintf(log_, "%s %" PRId32 "\n", name, v);
}

// Addresses mean nothing in a replay, so buffers are numbered from 1 in the order first seen, with
// 0 for null. The same pointer gets the same number each time, which also shows when two arguments
// share a buffer.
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
// The version returned by the library is not logged, only the fact that it was asked for.
int32_t Plugin::GetPluginVersion() {
    if (log_ != nullptr) std::fputs("GetPluginVersion\n", log_);
    return version_();
}
// The reserved fields are logged as well, so the whole structure can be rebuilt.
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
        // Location is a double and takes 16 hex digits; speed and pressure are floats and take 8.
        // The leading zeros keep these widths fixed.
        std::fprintf(log_, "Elapse %016" PRIx64 " %08" PRIx32 " %" PRId32 " %08" PRIx32, Bits(st.location),
                     Bits(st.speed), st.time, Bits(st.brakeCylinderPressure));
        for (float r : st.reserved) std::fprintf(log_, " %08" PRIx32, Bits(r));
        std::fprintf(log_, " %d %d\n", BufferId(panel), BufferId(sound));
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
// The distance is logged as bits between decimal fields: type 11, signal 0, distance 0 and data 60
// give "SetBeaconData 11 0 00000000 60".
void Plugin::SetBeaconData(const ATS_BEACONDATA& b) {
    if (log_ != nullptr)
        std::fprintf(log_, "SetBeaconData %" PRId32 " %" PRId32 " %08" PRIx32 " %" PRId32 "\n", b.type, b.signal,
                     Bits(b.distance), b.data);
    beacon_(b);
}

}  // namespace cabsim
