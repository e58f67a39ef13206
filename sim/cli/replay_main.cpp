// cabsim with its replay command alone, for WebAssembly under Node.js: there the library is
// linked into the program, and replaying call logs is all the comparisons with the native build
// need. `cabsim replay LOG ...` behaves as everywhere else.
#include <cstdio>
#include <cstring>

#include "sim/cli/commands.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "replay") == 0) return cabsim::ReplayCommand(argc - 1, argv + 1);
    std::fprintf(stderr, "usage: %s replay LOG [-l LIBRARY] [-o TRACE]  (this build has the replay command only)\n",
                 argv[0]);
    return cabsim::kExitInvalid;
}
