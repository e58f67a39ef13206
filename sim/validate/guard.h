// In a check's child process: turns a crash or a call into the library that never returns into
// a note saying which call it was, then lets the process die so the parent reports it.
#pragma once

#include <atomic>
#include <cstdint>

namespace cabsim::validate {

// A call that has not returned after this long is taken for a hang.
inline constexpr int kCallTimeoutMs = 3000;
// How a hung child ends on Windows, which has no SIGKILL to tell it by.
inline constexpr unsigned kHungExitCode = 0xC0DE0003u;

// From now on, a fatal signal or a hung call writes one line to `notePath` and ends the process
// (by that signal, or by SIGKILL for a hang). Call once per process.
void ArmGuard(const char* notePath);

// Around every call into the library: which call is running, as text that stays valid and
// unchanged until GuardLeave.
void GuardEnter(const char* call);
void GuardLeave();

}  // namespace cabsim::validate
