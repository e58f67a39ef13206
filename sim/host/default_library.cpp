#include <filesystem>

#include "sim/host/library.h"
#include "sim/host/platform.h"

namespace cabsim {

// CABSIM_LIBRARY_NAME: the library's file name on this platform; CABSIM_BUILD_LIBRARY (build
// trees whose library lies elsewhere): the library the build made.
std::string DefaultLibrary() {
    std::string dir = ProgramDir();
    std::string beside = dir.empty() ? std::string(CABSIM_LIBRARY_NAME) : Utf8Of(PathOf(dir) / CABSIM_LIBRARY_NAME);
#if defined(CABSIM_BUILD_LIBRARY)
    std::error_code ec;
    if (!std::filesystem::exists(PathOf(beside), ec)) return CABSIM_BUILD_LIBRARY;
#endif
    return beside;
}

}  // namespace cabsim
