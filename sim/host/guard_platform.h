// What the guard needs from the platform (guard_posix.cpp; a Windows side goes beside it).
#pragma once

#include <cstddef>
#include <cstdio>

namespace cabsim::guard {

// Routes fatal signals (or their platform's equivalent) raised inside a library call, and the
// library ending the process, to Guard::Fault.
void Install();
// Async-signal-safe writes and the immediate end of the process.
void Write(int fd, const char* data, size_t length);
[[noreturn]] void ExitNow(int status);
#if defined(_WIN32)
// Points the just loaded library's own imports of _exit and ExitProcess at the guard, which names
// such an end as a library fault while armed.
void WatchExits(void* module);
#endif
// The platform's standard error descriptor, and the descriptor under a stdio file.
int ErrorFd();
int Descriptor(std::FILE* f);

}  // namespace cabsim::guard
