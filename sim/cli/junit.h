// JUnit XML, the test-result file CI servers read: one <testsuite> per thing checked (a scenario,
// a library, a sweep variant), one <testcase> per expectation or check in it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace cabsim {

struct JunitCase {
    enum Outcome { Passed, Failed, Error, Skipped };
    std::string name;       // the same from run to run, so CI can follow a case over time
    std::string className;  // groups cases in the CI's view
    Outcome outcome = Passed;
    std::string message;    // one line: what was seen
    std::string detail;     // more lines (a rerun command, the whole text), or empty
    double seconds = 0.0;
};

struct JunitSuite {
    std::string name;
    std::vector<JunitCase> cases;
    double seconds = 0.0;
    std::vector<std::pair<std::string, std::string>> properties;  // shown beside the suite: seed, library, ...
};

// Writes <testsuites> with every suite; false when the file could not be written.
bool WriteJunit(std::FILE* out, const std::string& name, const std::vector<JunitSuite>& suites);

}  // namespace cabsim
