// Replays a call log into a build of the library and writes the replay trace: after every
// Elapse, the returned handles and every panel and sound entry that changed since that buffer
// was last reported. Two builds fed the same log must write the same trace, byte for byte.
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

#include "plugin/records.h"
#include "sim/host/library.h"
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

    cabsim::Library library;
    std::string error;
    if (!library.Open(argv[1], error) || !Bind(library, r.lib, error)) {
        std::fprintf(stderr, "replay: %s\n", error.c_str());
        return 2;
    }

    const bool replayed = Replay(in, r, error);
    std::fclose(in);
    if (!replayed) {
        std::fprintf(stderr, "replay: %s%s\n", argv[2], error.c_str());
        return 2;
    }
    if (std::fflush(r.trace) != 0 || (!toStdout && std::fclose(r.trace) != 0)) {
        std::fprintf(stderr, "replay: writing the trace failed\n");
        return 2;
    }
    return 0;
}
