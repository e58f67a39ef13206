// The sweep report: one offline HTML file (sweep.html, sweep.css, sweep.js under sim/sweep/,
// embedded at build time) that draws everything from the sweep's JSON document, which it carries
// as data: no text of the document becomes markup, and the page's policy runs only its own
// script and style.
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace cabsim::sweep {

// Writes the page with `document` (results.h Document) inside; false, with the reason in `error`,
// when the file fails.
bool WritePage(std::FILE* out, const nlohmann::ordered_json& document, std::string& error);

}  // namespace cabsim::sweep
