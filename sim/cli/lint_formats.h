// The route checks' findings for tools: SARIF 2.1.0 for code-scanning views, and a plain JSON
// document; `cabsim lint --format` picks one (text, the compiler-style lines, stays the default).
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "sim/lint/lint.h"

namespace cabsim {

// One SARIF log with one run: every rule in the tool's rule list, every finding a result that
// points at its file, line and column.
nlohmann::ordered_json LintSarif(const std::vector<lint::Finding>& findings, const lint::Settings& settings);
// {"findings": [{"rule", "name", "group", "level", "file", "line", "column", "message", "help"}], "warnings", "errors"}
nlohmann::ordered_json LintJson(const std::vector<lint::Finding>& findings, const lint::Settings& settings);

}  // namespace cabsim
