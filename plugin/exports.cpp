// The host's face of the library: each export forwards to the frame, nothing more.
#include "plugin/exports.h"

#include "plugin/atsplugin.h"

#define CABSIGNAL_FORWARD_EXPORT(ordinal, name, result, arguments) \
    ATS_API(result) name CABSIGNAL_PARAMS(arguments) noexcept { return cabsignal::name CABSIGNAL_ARGS(arguments); }
CABSIGNAL_EXPORTS(CABSIGNAL_FORWARD_EXPORT)
#undef CABSIGNAL_FORWARD_EXPORT
