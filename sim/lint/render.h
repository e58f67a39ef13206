// Output of the route checks, kept apart from the rules: findings as compiler diagnostics, a
// rule's explanation, the list of rules and the docs/lint.md page.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "sim/lint/lint.h"

namespace cabsim::lint {

// `file:line:col: warning: R101: message [name]` and an indented `help:` line; a denied finding
// says `error:` and which setting made it one.
void PrintFindings(std::FILE* out, const std::vector<Finding>& findings, const Settings& settings);
// "2 warnings, 1 error" or "no findings".
std::string Tally(const std::vector<Finding>& findings);
std::string Explain(const Rule& r);
std::string RuleList();
std::string DocsPage();

}  // namespace cabsim::lint
