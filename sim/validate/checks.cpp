/*
 * Ties each check's id and strictness level to the function that carries it out. Checks() and
 * FindCheck() in check.cpp hand out these rows, and RunChild there calls a row's function inside
 * the child process. The rows consist of literals and function addresses, so the table is ready
 * before any code of the program runs. Being const, it would be private to its source file if
 * checks.h did not declare it extern, so the include is needed for linking too.
 */
#include "sim/validate/checks.h"

namespace cabsim::validate {

// Row order is running order. An id is more than a label: CheckSeed hashes it, so a renamed check
// gets other random sessions, and functions such as RunStartUp repeat it as a literal when they
// start parts, so both places must change together. By their levels, strictness 1 selects six rows
// and 2 all ten; 3 adds no row. Limits quoted in a description are prose that must follow the run
// function by hand. The array's size must match the rows: a missing one would leave an entry with
// a null id.
const std::array<Check, 10> kChecks = {{
    {"interface", 1,
     "All sixteen exports resolve by name (on Windows also by ordinal 1 to 16), and GetPluginVersion "
     "reports the interface version 0x00020000; on 32-bit Windows every export, called with the exact "
     "argument bytes the host pushes, removes them all and keeps the callee-saved registers. A host "
     "binds every export when it loads the plug-in; when this check fails the others are skipped.",
     RunInterface},
    {"start-up", 1,
     "The host's start sequences complete, each in a fresh process: the vehicle record before "
     "Initialize and after it, Initialize in the middle of a run, and Dispose followed by Load again "
     "in the same process, each followed by frames.",
     RunStartUp},
    {"array-bounds", 1,
     "Over a long seeded random session, nothing is written outside the 256 entries of the panel "
     "and the sound array: guard entries on both sides of every host array must keep their value "
     "after every call. Plausible values first, then (in a fresh process) hostile values with the "
     "clock going backwards.",
     RunArrayBounds},
    {"stale-array", 1,
     "Nothing is written into a host array that is not the current frame's: once a frame passes "
     "new arrays, the ones passed before must not change, and no host array is written before the "
     "first frame passes it. The session moves the host's arrays now and then.",
     RunStaleArray},
    {"no-allocation", 2,
     "No heap allocation in any call after Load, over the same kind of session: a host calls the "
     "plug-in in its frame loop, where an allocation can stall a frame. Skipped where cabsim cannot "
     "replace the allocator: sanitizer builds and Windows.",
     RunNoAllocation},
    {"hostile-values", 2,
     "A session with NaN and infinite speeds, positions and pressures, huge and negative values, "
     "unknown keys, signal aspects and beacon types completes: no call crashes or fails to return "
     "within 3 s.",
     RunHostileValues},
    {"time-backwards", 2,
     "A session whose host clock jumps backwards now and then (a little, by seconds, to before the "
     "start, as after a wrap of the 32-bit clock) completes: no call crashes or fails to return "
     "within 3 s.",
     RunTimeBackwards},
    {"determinism", 2,
     "The same session twice, in two fresh processes, gives identical handles and identical panel "
     "and sound arrays after every call. A plug-in whose output depends on memory it never set, the "
     "time of day or addresses fails here; the first differing call and entry are named.",
     RunDeterminism},
    {"frame-cost", 1,
     "The time per Elapse over a session: median, 99th percentile and maximum. A figure at "
     "strictness 1; at 2 the median must stay within 250 us and the 99th percentile within 1 ms, "
     "at 3 within 50 us and 200 us. A maximum beyond a 60 Hz host frame is a warning: it depends on "
     "the machine.",
     RunFrameCost},
    {"handles", 1,
     "The handles every Elapse returns stay within the notch ranges of the vehicle record the "
     "session passed (8 service brake notches, emergency 9, 5 power notches) and the reverser is the "
     "driver's last, whatever the inputs. At strictness 3 a smaller vehicle (4, emergency 5, 3 power) "
     "is tried too; commands beyond its range are a warning naming the value, as a plug-in with fixed "
     "notches gives them.",
     RunHandles},
}};

}  // namespace cabsim::validate
