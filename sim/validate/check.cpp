/*
 * Carries one check from the validator to a fresh process and its outcome back. RunInChild builds
 * a command line for cabsim itself, waits for the child and reads a small result file; in the
 * child, RunChild arms the guard, calls the check's function and writes that file. The file and
 * the exit code form the protocol between the two, so both sides must change together. A child
 * that leaves no readable result or exits with another code than 0 becomes Crashed.
 */
#include "sim/validate/check.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

#include "sim/host/guard.h"
#include "sim/host/platform.h"
#include "sim/validate/checks.h"
#include "sim/host/process.h"

namespace cabsim::validate {

const char* StatusWord(Status s) {
    switch (s) {
        case Status::Passed: return "passed";
        case Status::Failed: return "failed";
        case Status::Warning: return "warning";
        case Status::Skipped: return "skipped";
        case Status::Info: return "info";
        case Status::Crashed: return "crashed";
    }
    return "?";
}

const char* StatusLabel(Status s) {
    switch (s) {
        case Status::Passed: return "PASS";
        case Status::Failed: return "FAIL";
        case Status::Warning: return "WARN";
        case Status::Skipped: return "SKIP";
        case Status::Info: return "INFO";
        case Status::Crashed: return "FAIL";
    }
    return "?";
}

// The status word takes the first line and the details follow unchanged, so they may span lines:
// Failed with two lines of details gives a file of three. StatusWord is thus part of the file
// format, not just display text.
bool WriteResult(const std::string& path, const Result& r) {
    std::FILE* f = OpenFile(path, "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "%s\n%s", StatusWord(r.status), r.details.c_str());
    return std::fclose(f) == 0;
}

// Leaves r untouched unless the first line is a known word. "crashed" is not in the list, so a
// file that claims it is refused: that status is the parent's to give. An empty file fails at
// getline.
bool ReadResult(const std::string& path, Result& r) {
    std::ifstream in(PathOf(path), std::ios::binary);
    std::string word;
    if (!std::getline(in, word)) return false;
    bool known = false;
    for (Status s : {Status::Passed, Status::Failed, Status::Warning, Status::Skipped, Status::Info}) {
        if (word == StatusWord(s)) {
            r.status = s;
            known = true;
        }
    }
    if (!known) return false;
    std::stringstream rest;
    rest << in.rdbuf();
    r.details = rest.str();
    return true;
}

// Hashes the id's bytes, folds in the seed and mixes the bits. The steps after the hash can each
// be undone, so for one id two different seeds never give the same result. The cast to uint8_t
// keeps the hash equal where char is signed and where it is not.
uint64_t CheckSeed(uint64_t seed, const char* id) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char* p = id; *p != '\0'; ++p) h = (h ^ static_cast<uint8_t>(*p)) * 0x100000001b3ull;
    uint64_t z = seed ^ h;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

namespace {

std::string LastLine(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

}  // namespace

Result RunInChild(const Context& ctx, const char* id, const std::string& part, const std::string& data) {
    const std::string stem = ctx.scratch + "/" + id + (part.empty() ? "" : "." + part);
    const std::string resultPath = stem + ".result", outPath = stem + ".out";
    char seed[32];
    std::snprintf(seed, sizeof seed, "%" PRIu64, ctx.seed);
    std::vector<std::string> argv = {ctx.self, "__check", id, ctx.library, resultPath, "--seed", seed,
                                     "--strictness", std::to_string(ctx.strictness), "--scratch", ctx.scratch,
                                     "--timeout", std::to_string(ctx.timeout), "--call-timeout",
                                     std::to_string(ctx.callTimeout)};
    if (!part.empty()) argv.insert(argv.end(), {"--part", part});
    if (!data.empty()) argv.insert(argv.end(), {"--data", data});
    // A result left by an earlier run with the same id and part has the same path; without this, a
    // child that dies early could be credited with it.
    std::remove(resultPath.c_str());
    const ChildExit exit = cabsim::RunChild(argv, outPath, ctx.timeout);
    Result r;
    if (exit.how == ChildExit::Exited && exit.code == 0 && ReadResult(resultPath, r)) return r;
    r.status = Status::Crashed;
    // A library fault is said by the child's guard as its last line: the call and what happened.
    static constexpr std::string_view kFault = "cabsim: library fault: ";
    const std::string said = LastLine(outPath);
    // Both the exit code and the prefix must match before the line is taken as the guard's.
    // Otherwise the exit's description comes first and the last output is added as a hint.
    if (exit.how == ChildExit::Exited && exit.code == kExitLibraryFault && said.starts_with(kFault)) {
        r.details = said.substr(kFault.size());
    } else {
        r.details = exit.describe;
        if (!said.empty()) r.details += "; last output: " + said;
    }
    return r;
}

Result Context::RunPart(const char* id, const std::string& which, const std::string& dataPath) const {
    return RunInChild(*this, id, which, dataPath);
}

// Returns 2 when the result cannot be written, which RunInChild then reports as Crashed, since it
// accepts a result with exit code 0 only.
int RunChild(const Check& check, Context ctx, const std::string& resultPath) {
    // The checks' call texts say where the session stands; a fault ends the child with status 3.
    Guard::Arm(ctx.callTimeout, nullptr, nullptr);
    Guard::Place(Guard::kNoPlace, 0, 0.0);
    Result r = check.run(ctx);
    Guard::Disarm();
    return WriteResult(resultPath, r) ? 0 : 2;
}

std::span<const Check> Checks() { return kChecks; }

const Check* FindCheck(const std::string& id) {
    for (const Check& c : kChecks)
        if (id == c.id) return &c;
    return nullptr;
}

}  // namespace cabsim::validate
