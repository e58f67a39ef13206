// Filling the self-contained pages (the report and the drive page) from their templates so that no
// text of a scenario, a table or a file name can ever become markup or script there.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cabsim {

// One slot of a template: its marker `<!--@NAME@-->` and what takes its place.
struct PageSlot {
    std::string_view name;
    std::string_view text;
};

// What a page may do besides running its own inline script and style.
struct PagePolicy {
    std::string scripts;     // further sources of script-src, such as 'wasm-unsafe-eval'
    std::string styles;      // further sources of style-src
    std::string directives;  // further directives, such as "frame-src blob:"
};

// Fills `page_template` in one pass: each slot's marker must occur exactly once, and inserted
// text is never searched again, so data that looks like a marker stays data. The marker
// <!--@CSP@--> (required) becomes a Content-Security-Policy that allows exactly the inline
// <script> and <style> elements of the template, filled, by their SHA-256, and what `policy`
// adds; `own`, if given, receives the page's own hash sources. False, with the reason in
// `error`, when a marker is missing, repeated or unknown: a fault of the build, not of the input.
bool FillPage(std::string_view page_template, const std::vector<PageSlot>& slots, const PagePolicy& policy,
              std::string& page, std::string& error, PagePolicy* own = nullptr);

// The SHA-256 of `data` in base64, as a Content-Security-Policy hash source carries it.
std::string Sha256Base64(std::string_view data);

}  // namespace cabsim
