// The file-system calls the output writer needs, one implementation per platform
// (output_posix.cpp; a Windows side goes beside it). Paths are UTF-8.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace cabsim::fs {

enum class Kind : uint8_t { Missing, File, Folder, Other };

struct Identity {
    Kind kind = Kind::Missing;
    uint64_t device = 0, node = 0;  // the file itself, links followed
    bool Same(const Identity& o) const { return kind != Kind::Missing && kind == o.kind && device == o.device && node == o.node; }
};

Identity Identify(const std::string& path);
// The form of a file name in which two names in one folder are the same file: as it is on POSIX,
// case-blind on Windows.
std::string FoldName(const std::string& name);
// Free bytes for an unprivileged writer on the filesystem holding `folder`, or UINT64_MAX when unknown.
uint64_t FreeBytes(const std::string& folder);
bool MakeFolder(const std::string& path, std::string& error);
// Creates a new, empty file beside `dest` with a unique name, open for writing.
std::FILE* CreateTemp(const std::string& dest, std::string& temp, std::string& error);
// Replaces `dest` by `temp` in one step (readers see the old or the new file, never a mix).
bool Replace(const std::string& temp, const std::string& dest, std::string& error);

// Async-signal-safe: no allocation, no locks.
void RemoveNow(const char* path);
void RemoveFolderNow(const char* path);  // only when empty
void ReplaceNow(const char* temp, const char* dest);

}  // namespace cabsim::fs
