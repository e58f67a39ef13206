#include "sim/host/library.h"
#include "sim/host/platform.h"

namespace cabsim {

std::string BesideProgram(const std::string& name) {
    const std::string dir = ProgramDir();
    return dir.empty() ? name : Utf8Of(PathOf(dir) / PathOf(name));
}

// CABSIM_LIBRARY_NAME: the library's file name on this platform.
std::string DefaultLibrary() { return BesideProgram(CABSIM_LIBRARY_NAME); }

}  // namespace cabsim
