// One check of `cabsim validate`: what it runs, at which strictness, and what it found.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "sim/host/guard.h"

namespace cabsim::validate {

// What a check found. Only the parent says Crashed: a child that dies, hangs or exits without
// a result.
enum class Status { Passed, Failed, Warning, Skipped, Info, Crashed };
const char* StatusWord(Status s);   // "passed", "failed", ...
const char* StatusLabel(Status s);  // PASS, FAIL, WARN, SKIP, INFO, FAIL (a crash fails)

struct Result {
    Status status = Status::Passed;
    std::string details;  // one line or a few; empty for a plain pass
};

bool WriteResult(const std::string& path, const Result& r);
bool ReadResult(const std::string& path, Result& r);

inline constexpr int kMinStrictness = 1;
inline constexpr int kMaxStrictness = 3;
inline constexpr int kDefaultStrictness = 2;

struct Context;

struct Check {
    const char* id;           // kebab-case, stable: users name it in --check and in bug reports
    int level;                // runs when --strictness is at least this
    const char* description;  // one paragraph: what it does and what a failure means
    Result (*run)(const Context&);
};

// Every check, in the order they run.
std::span<const Check> Checks();
const Check* FindCheck(const std::string& id);

// What a check runs with. A check may run parts of itself in fresh processes (RunPart): the
// determinism check compares two, the start-up check gives each sequence its own.
struct Context {
    std::string library;
    uint64_t seed = 0;       // this check's own seed, derived from --seed and its id
    int strictness = kDefaultStrictness;
    std::string self;        // cabsim, to start parts
    std::string scratch;     // a private directory for part results
    std::string part;        // when running as a part: which one
    std::string data;        // a part's extra output file
    double timeout = 120.0;  // s per process
    double callTimeout = kDefaultCallTimeout;  // s per call into the library

    // Runs part `part` of check `id` in a fresh process; its extra output, if any, goes to
    // `data`. A part that dies or hangs comes back Crashed with what its guard said.
    Result RunPart(const char* id, const std::string& part, const std::string& data = "") const;
};

// What a check that needs the sixteen exports says when they cannot be bound: skipped, as the
// interface check fails and names what is missing.
inline Result Unbound(const std::string& error) {
    return Result{Status::Skipped, error + " (see interface)"};
}

// The seed of one check, from the validator's seed and the check's id.
uint64_t CheckSeed(uint64_t seed, const char* id);

// Runs check `id` (or one of its parts) in this process as the child of a validator: arms the
// crash and hang guard (a fault is said on standard error, exit 3), runs, writes the result.
int RunChild(const Check& check, Context ctx, const std::string& resultPath);

// Runs check `id` in a fresh process and reads back its result.
Result RunInChild(const Context& ctx, const char* id, const std::string& part, const std::string& data);

}  // namespace cabsim::validate
