// What cabsim needs from the operating system besides loading the library: files opened by
// UTF-8 name, the program's own folder, the command line in UTF-8, whether a stream is a
// terminal. platform_posix.cpp and platform_windows.cpp are the two sides; nothing else in
// cabsim knows which platform it runs on. Every path here is UTF-8.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace cabsim {

// fopen for a UTF-8 path (Windows opens the wide name); nullptr on failure.
std::FILE* OpenFile(const std::string& path, const char* mode);
// The whole file as bytes; on failure false, with the reason (not the name) in `why`. Only a
// regular file is read: a pipe would wait for a writer and a device may never end.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& why);
// What `path` is when it exists and is not a regular file ("a pipe", "a device", ...), else "".
const char* NotARegularFile(const std::string& path);
// The folder the running program was started from, or "" if it cannot be told.
std::string ProgramDir();
bool IsTerminal(std::FILE* f);
// Keeps standard output for cabsim alone: returns a binary stream on it and points the process's
// own standard output at standard error, so whatever a library prints cannot mix into what
// cabsim writes there. nullptr when it cannot.
std::FILE* StdoutAside();
// Whether the console is cabsim's own: started from Explorer (a double-click, or a file dropped
// on it) rather than from a command prompt, so the window closes when cabsim ends. False on POSIX.
bool OwnConsole();
// Waits for a key when standard input is a console; returns at once otherwise.
void WaitForKey();
// UTF-8 in and out: replaces argv by the command line in UTF-8 (Windows hands main the ANSI
// code page; the strings live until the program ends) and has a Windows console show UTF-8
// until the program ends.
void UseUtf8(int& argc, char**& argv);

// A UTF-8 string as a path and back, the same on every platform.
inline std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string Utf8Of(const std::filesystem::path& p) {
    std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace cabsim
