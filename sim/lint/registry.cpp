// The one table of route checks: the only place rule ids are given out. A new rule is a file
// under rules/, a line here, a fixture under tests/lint/ and its expected output.
#include "sim/lint/lint.h"

namespace cabsim::lint {

extern const Rule kR101, kR102, kR103, kR104, kR105, kR201, kR202, kR203, kR204, kR205, kR301, kR302, kR401, kR402, kR501, kR601,
    kR602, kR603, kR701;

const std::vector<const Rule*>& Rules() {
    static const std::vector<const Rule*> kRules = {
        &kR101, &kR102, &kR103, &kR104, &kR105,  // authority
        &kR201, &kR202, &kR203, &kR204, &kR205,  // stops
        &kR301, &kR302,                         // line speed
        &kR401, &kR402,                         // follow
        &kR501,                                 // data
        &kR601, &kR602, &kR603,                 // layout
        &kR701,                                 // doors
    };
    return kRules;
}

}  // namespace cabsim::lint
