// Loads the built library with dlopen and reaches it only through its sixteen exports, as a
// host does. Each instance loads a fresh copy and unloads it again.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "plugin/interface.h"

namespace cabsignal::abi {

class Plugin {
public:
    explicit Plugin(const char* path = CABSIGNAL_LIBRARY_PATH) : path_(path) {
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
#define CABSIGNAL_BIND_EXPORT(ordinal, name, result, arguments) Bind(name, #name);
        CABSIGNAL_EXPORTS(CABSIGNAL_BIND_EXPORT)
#undef CABSIGNAL_BIND_EXPORT
    }
    ~Plugin() {
        dlclose(handle_);
        // A later instance must start from the load-time state, so the copy must really go.
        void* still = dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (still != nullptr) {
            dlclose(still);
            ADD_FAILURE() << "library stayed loaded after dlclose";
        }
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

#define CABSIGNAL_EXPORT_MEMBER(ordinal, name, result, arguments) cabsignal::exports::name name = nullptr;
    CABSIGNAL_EXPORTS(CABSIGNAL_EXPORT_MEMBER)
#undef CABSIGNAL_EXPORT_MEMBER

private:
    template <typename F>
    void Bind(F& fn, const char* name) {
        fn = reinterpret_cast<F>(dlsym(handle_, name));
        if (fn == nullptr) throw std::runtime_error(std::string("missing export ") + name);
    }
    std::string path_;
    void* handle_ = nullptr;
};

}  // namespace cabsignal::abi
