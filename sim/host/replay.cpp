// Replays a call log into a build of the library and writes the replay trace: after every
// Elapse, the returned handles and every panel and sound entry that changed since that buffer
// was last reported. Two builds fed the same log must write the same trace, byte for byte.
//
//   replay <library> <calls.log> [<trace>|-]
//
// One source for both sides: dlopen on Linux, LoadLibrary and __stdcall on Windows.
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#define REPLAY_CALL __stdcall
#else
#include <dlfcn.h>
#define REPLAY_CALL
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/records.h"
#include "sim/host/calllog.h"

namespace {

using namespace cabsim::calllog;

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

class Library {
public:
    ~Library() {
#if defined(_WIN32)
        if (module_ != nullptr) FreeLibrary(module_);
#else
        if (module_ != nullptr) dlclose(module_);
#endif
    }

    bool Open(const char* path, Exports& e, std::string& error) {
#if defined(_WIN32)
        module_ = LoadLibraryA(path);
        if (module_ == nullptr) {
            error = "cannot load " + std::string(path) + ": error " + std::to_string(GetLastError());
            return false;
        }
#else
        module_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (module_ == nullptr) {
            error = dlerror();
            return false;
        }
#endif
        return Bind(e.Load, "Load", error) && Bind(e.Dispose, "Dispose", error) &&
               Bind(e.GetPluginVersion, "GetPluginVersion", error) &&
               Bind(e.SetVehicleSpec, "SetVehicleSpec", error) && Bind(e.Initialize, "Initialize", error) &&
               Bind(e.Elapse, "Elapse", error) && Bind(e.SetPower, "SetPower", error) &&
               Bind(e.SetBrake, "SetBrake", error) && Bind(e.SetReverser, "SetReverser", error) &&
               Bind(e.KeyDown, "KeyDown", error) && Bind(e.KeyUp, "KeyUp", error) &&
               Bind(e.HornBlow, "HornBlow", error) && Bind(e.DoorOpen, "DoorOpen", error) &&
               Bind(e.DoorClose, "DoorClose", error) && Bind(e.SetSignal, "SetSignal", error) &&
               Bind(e.SetBeaconData, "SetBeaconData", error);
    }

private:
    template <typename F>
    bool Bind(F& fn, const char* name, std::string& error) {
#if defined(_WIN32)
        fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
#else
        fn = reinterpret_cast<F>(dlsym(module_, name));
#endif
        if (fn == nullptr) error = std::string("missing export ") + name;
        return fn != nullptr;
    }

#if defined(_WIN32)
    HMODULE module_ = nullptr;
#else
    void* module_ = nullptr;
#endif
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

    Replayer<Exports> r;
    const bool toStdout = argc == 3 || std::strcmp(argv[3], "-") == 0;
#if defined(_WIN32)
    if (toStdout) _setmode(_fileno(stdout), _O_BINARY);  // the trace is compared byte for byte
#endif
    r.trace = toStdout ? stdout : std::fopen(argv[3], "wb");
    if (r.trace == nullptr) {
        std::fprintf(stderr, "replay: cannot write %s\n", argv[3]);
        return 2;
    }

    Library library;
    std::string error;
    if (!library.Open(argv[1], r.lib, error)) {
        std::fprintf(stderr, "replay: %s\n", error.c_str());
        return 2;
    }

    if (!Replay(text.data(), r, error)) {
        std::fprintf(stderr, "replay: %s%s\n", argv[2], error.c_str());
        return 2;
    }
    if (std::fflush(r.trace) != 0 || (!toStdout && std::fclose(r.trace) != 0)) {
        std::fprintf(stderr, "replay: writing the trace failed\n");
        return 2;
    }
    return 0;
}
