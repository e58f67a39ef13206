// The host interface, declared once: the sixteen exports with their ordinals, results and
// arguments, the calling convention and the interface version. Everything that names the
// exports expands this table (the library's declarations and forwarders, the .def and version
// script made at build time, cabsim's binder and call log, the replay, the validator, the test
// stand-ins), so an export added or changed here reaches every one of them.
#pragma once

#include <cstdint>
#include <string_view>

#include "plugin/records.h"

// X(ordinal, name, result, arguments), in ordinal order. Windows hosts may bind by ordinal, so
// a row's ordinal is as much a part of the interface as its name.
#define CABSIGNAL_EXPORTS(X)                    \
    X(1, Load, void, None)                      \
    X(2, Dispose, void, None)                   \
    X(3, GetPluginVersion, int32_t, None)       \
    X(4, SetVehicleSpec, void, Vehicle)         \
    X(5, Initialize, void, Int)                 \
    X(6, Elapse, HandleOutput, Frame)           \
    X(7, SetPower, void, Int)                   \
    X(8, SetBrake, void, Int)                   \
    X(9, SetReverser, void, Int)                \
    X(10, KeyDown, void, Int)                   \
    X(11, KeyUp, void, Int)                     \
    X(12, HornBlow, void, Int)                  \
    X(13, DoorOpen, void, None)                 \
    X(14, DoorClose, void, None)                \
    X(15, SetSignal, void, Int)                 \
    X(16, SetBeaconData, void, Beacon)

// The five argument lists an export takes: the parameters, and the same names as arguments.
// A call log line is written and read per argument list (sim/host/calllog.h).
#define CABSIGNAL_PARAMS_None ()
#define CABSIGNAL_ARGS_None ()
#define CABSIGNAL_PARAMS_Int (int32_t value)
#define CABSIGNAL_ARGS_Int (value)
#define CABSIGNAL_PARAMS_Vehicle (ATS_VEHICLESPEC vehicle)
#define CABSIGNAL_ARGS_Vehicle (vehicle)
#define CABSIGNAL_PARAMS_Frame (ATS_VEHICLESTATE state, int32_t * panel, int32_t * sound)
#define CABSIGNAL_ARGS_Frame (state, panel, sound)
#define CABSIGNAL_PARAMS_Beacon (ATS_BEACONDATA beacon)
#define CABSIGNAL_ARGS_Beacon (beacon)
#define CABSIGNAL_PARAMS(arguments) CABSIGNAL_PARAMS_##arguments
#define CABSIGNAL_ARGS(arguments) CABSIGNAL_ARGS_##arguments

// The host's convention: __stdcall on Windows (on 32-bit x86 the callee removes its arguments),
// the platform's own elsewhere.
#if defined(_WIN32)
#define ATS_CALL __stdcall
#else
#define ATS_CALL
#endif

// An export's definition or declaration in a library. Windows names its exports through the .def
// file; elsewhere a library built with hidden visibility shows these sixteen only.
#if defined(_WIN32)
#define ATS_API(type) extern "C" type ATS_CALL
#else
#define ATS_API(type) extern "C" __attribute__((visibility("default"))) type ATS_CALL
#endif

namespace cabsignal {

// The interface version: what GetPluginVersion returns and what a host of this interface expects.
inline constexpr int32_t kPluginVersion = 0x00020000;

inline constexpr int kExportCount = 0
#define CABSIGNAL_COUNT_EXPORT(ordinal, name, result, arguments) +1
    CABSIGNAL_EXPORTS(CABSIGNAL_COUNT_EXPORT)
#undef CABSIGNAL_COUNT_EXPORT
    ;

// The argument lists, as values, for the tools that describe calls.
enum class Arguments { None, Int, Vehicle, Frame, Beacon };

// An export's name, ordinal and argument list, for the tools that list or look them up.
struct ExportName {
    int ordinal;
    const char* name;
    Arguments arguments;
};
inline constexpr ExportName kExportNames[kExportCount] = {
#define CABSIGNAL_EXPORT_NAME(ordinal, name, result, arguments) {ordinal, #name, Arguments::arguments},
    CABSIGNAL_EXPORTS(CABSIGNAL_EXPORT_NAME)
#undef CABSIGNAL_EXPORT_NAME
};
// The export called `name`, or nullptr.
inline const ExportName* FindExport(std::string_view name) {
    for (const ExportName& e : kExportNames)
        if (name == e.name) return &e;
    return nullptr;
}

// A host's pointer types for the exports: cabsignal::exports::Elapse is
// `HandleOutput (ATS_CALL*)(ATS_VEHICLESTATE, int32_t*, int32_t*)`.
namespace exports {
#define CABSIGNAL_EXPORT_POINTER(ordinal, name, result, arguments) \
    using name = result(ATS_CALL*) CABSIGNAL_PARAMS(arguments);
CABSIGNAL_EXPORTS(CABSIGNAL_EXPORT_POINTER)
#undef CABSIGNAL_EXPORT_POINTER
}  // namespace exports

}  // namespace cabsignal
