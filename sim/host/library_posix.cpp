#include <dlfcn.h>

#include "sim/host/library.h"

namespace cabsim {

Library::~Library() {
    if (handle_ != nullptr) dlclose(handle_);
}

bool Library::Open(const std::string& path, std::string& error) {
    // A path without a slash would be searched for on the library path, not taken as given.
    std::string p = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why != nullptr ? why : "unknown error");
        return false;
    }
    return true;
}

void* Library::Find(const char* name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }

void* Library::FindOrdinal(int) const { return nullptr; }  // ELF exports have no ordinals

}  // namespace cabsim
