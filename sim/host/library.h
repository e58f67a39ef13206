// A dynamic library opened by path: the one face cabsim has over dlopen (POSIX) and
// LoadLibrary (Windows). Nothing else in cabsim knows which platform it runs on.
#pragma once

#include <string>

namespace cabsim {

class Library {
public:
    Library() = default;
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Opens the library at `path` (UTF-8), taken as given, never searched for; on failure
    // returns false and says what is wrong in `error`, naming the file.
    bool Open(const std::string& path, std::string& error);
    // The address of the export `name`, or nullptr.
    void* Find(const char* name) const;
    // The address of the export with this ordinal (Windows DLLs; nullptr elsewhere).
    void* FindOrdinal(int ordinal) const;
    bool IsOpen() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

// The width of a Windows DLL read from its headers: 32 (x86), 64 (x86-64), or 0 when the file
// is no DLL for either (or cannot be read). The same on every platform.
int WindowsDllBits(const std::string& path);

// A file that comes with cabsim, in the folder of the running program. A package lays them out
// so, and the build tree links the library and the drive engine there too; no path of the
// machine that built cabsim is kept in it.
std::string BesideProgram(const std::string& name);
// The plug-in library cabsim loads when none is given: the one beside the program.
std::string DefaultLibrary();

}  // namespace cabsim
