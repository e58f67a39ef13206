// The sweep report: one offline HTML file (sweep.html, sweep.css, sweep.js under sim/sweep/,
// embedded at build time) that draws everything from the sweep's JSON document.
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>

namespace cabsim::sweep {

// Writes the page with `document` (results.h Document) inside; false when the file fails.
bool WritePage(std::FILE* out, const nlohmann::ordered_json& document);

}  // namespace cabsim::sweep
