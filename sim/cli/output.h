// The one way cabsim writes a file. Every output of a run (trace, call log, report, change log,
// ...) is written to a temporary file beside its destination and renamed into place when the run
// has a result (exit 0 or 1); on any other end nothing new is left behind, folders cabsim created
// included. Before the library is loaded, the set is checked as a whole: every folder exists (or
// can be created), no output is an input or another output (by file identity, through symbolic and
// hard links), and the run's estimated size fits each filesystem's free space.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace cabsim {

// A file a run reads, named by what it is ("scenario", "library", ...), for the messages.
struct InputFile {
    std::string path;
    std::string role;
};

class OutputSet {
public:
    OutputSet() = default;
    ~OutputSet();  // abandons whatever was not committed
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // `dir` is created by Open when it does not exist, and removed again on Abandon.
    void CreateFolder(const std::string& dir);
    // Adds an output; `role` names it in messages (e.g. "--csv"), `estimate` is its expected size
    // in bytes. Returns its index.
    size_t Add(const std::string& path, const std::string& role, uint64_t estimate);

    // Checks every output against the inputs, each other and the free space; on a fault returns
    // false with the message in `error`. Nothing is created.
    bool Check(const std::vector<InputFile>& inputs, std::string& error) const;
    // Creates the folders and one temporary file per output.
    bool Open(std::string& error);
    // The open temporary file of output `i`, and its path (for writers that open by path).
    std::FILE* File(size_t i) const { return outs_[i].file; }
    const std::string& TempPath(size_t i) const { return outs_[i].temp; }
    const std::string& Path(size_t i) const { return outs_[i].path; }
    size_t Size() const { return outs_.size(); }

    // Closes every file and renames them all into place, a stop from outside held back meanwhile;
    // on failure abandons the rest.
    bool Commit(std::string& error);
    // Every output is in place: a stop from outside now has nothing to abandon, nor to deny.
    bool Committed() const { return done_; }
    // Removes every temporary file and every folder Open created.
    void Abandon();
    // The same for a process that is about to end from a fault (a signal handler, a watchdog, an
    // exit hook): async-signal-safe, allocates nothing. Output `keep` (or none, when out of range)
    // is renamed into place as far as it was written instead of removed.
    void AbandonNow(size_t keep) const;

private:
    struct Out {
        std::string path, role, temp;
        uint64_t estimate = 0;
        std::FILE* file = nullptr;
    };
    std::vector<Out> outs_;
    std::vector<std::string> folders_;  // asked for, outermost first
    std::vector<std::string> created_;  // created by Open, outermost first
    bool done_ = false;
};

// A byte count for people: "812 KB", "3.4 GB".
std::string HumanBytes(uint64_t bytes);

}  // namespace cabsim
