// The third side of the loader face: the library linked into the program itself, as on
// WebAssembly where nothing is loaded at run time. Open always succeeds (the path only names
// the library in messages) and Find gives the addresses of the linked exports, by the same
// sixteen names a dynamic loader would look up.
#include <cstring>

#include "plugin/exports.h"
#include "sim/host/library.h"

namespace cabsim {

namespace {

struct Export {
    const char* name;
    void* address;
};

const Export kExports[] = {
#define CABSIM_LINKED_EXPORT(ordinal, name, result, arguments) {#name, reinterpret_cast<void*>(&::name)},
    CABSIGNAL_EXPORTS(CABSIM_LINKED_EXPORT)
#undef CABSIM_LINKED_EXPORT
};

// Any non-null handle: the linked library is always there.
int linked = 0;

}  // namespace

Library::~Library() = default;

bool Library::Open(const std::string&, std::string&) {
    handle_ = &linked;
    return true;
}

void* Library::Find(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    for (const Export& e : kExports)
        if (std::strcmp(e.name, name) == 0) return e.address;
    return nullptr;
}

}  // namespace cabsim
