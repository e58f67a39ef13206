// The sixteen entry points as the host sees them, declared from the interface table.
#pragma once

#include "plugin/interface.h"

#define CABSIGNAL_DECLARE_EXPORT(ordinal, name, result, arguments) \
    ATS_API(result) name CABSIGNAL_PARAMS(arguments) noexcept;
CABSIGNAL_EXPORTS(CABSIGNAL_DECLARE_EXPORT)
#undef CABSIGNAL_DECLARE_EXPORT
