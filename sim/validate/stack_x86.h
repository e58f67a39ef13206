// Calling an export of a 32-bit Windows DLL the way the host's convention lays out the stack:
// the exact argument bytes pushed by an assembly thunk, so that what the callee really removes
// is measured rather than what the compiler believes about its prototype.
#pragma once

#include <cstdint>

namespace cabsim::validate {

// What the callee left behind: EAX, how far ESP ended up from where it was before the
// arguments were pushed (0 when it removed exactly its arguments), and whether the
// callee-saved registers ESI, EDI and EBX came back unchanged.
struct PushedCall {
    uint32_t eax = 0;
    int32_t espDelta = 0;
    bool calleeSavedKept = true;
};

// True where the check means something: 32-bit x86 Windows.
bool StackCheckAvailable();

// Calls `fn` with `bytes` argument bytes (`args`, in memory order = right-to-left pushes) on a
// stack `misalign` bytes off a 16-byte boundary.
PushedCall CallPushed(const void* fn, const void* args, uint32_t bytes, uint32_t misalign);

}  // namespace cabsim::validate
