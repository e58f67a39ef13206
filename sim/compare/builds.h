// Two builds of the plug-in over one scenario: the calls recorded once, closed loop through the
// first build, then replayed into each build in a child process of its own (host/process.h), by
// the cabsim of that build's width. The traces are compared by traces.h.
#pragma once

#include <string>
#include <vector>

#include "sim/compare/traces.h"
#include "sim/scenario/scenario.h"

namespace cabsim::compare {

// The cabsim that runs `library`, as the start of its command line: this one; for a Windows DLL
// of the other width, the Windows cabsim of that width (cabsim.exe for a 32-bit DLL, cabsim64.exe
// for a 64-bit one) beside this one; on another system, for any Windows DLL, the Windows cabsim
// that `wineCabsim` names (or the one of the DLL's width beside it) under wine.
bool CabsimFor(const std::string& library, const std::string& wineCabsim, std::vector<std::string>& start,
               std::string& error);

// Runs the scenario closed loop through `library` and writes every call into `log`: in this
// process when `start` is this cabsim, else by the cabsim `start` names. `scratch` is removed
// with the log if the library faults on the way.
bool RecordCalls(const Scenario& s, const std::string& scenarioPath, const std::vector<std::string>& start,
                 const std::string& library, const std::string& log, const std::string& scratch, std::string& error);

// Replays `log` into `library` in a child process, writing its trace, by the cabsim `start` names.
// `faulted`: the build crashed, hung or ended the process (the child's exit 3).
bool Replay(const std::vector<std::string>& start, const std::string& library, const std::string& log,
            const std::string& trace, bool& faulted, std::string& error);

// "call 12 (Elapse 7, t = 0.140 s, position 100.00 m)".
std::string Where(const Divergence& d);

}  // namespace cabsim::compare
