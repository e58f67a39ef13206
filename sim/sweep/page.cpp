/*
 * Builds the sweep page in memory by replacing markers in an embedded template, then writes it out
 * in one go.
 */
#include "sim/sweep/page.h"

#include <string>

#include "sim/report/json.h"
#include "sweep_assets.h"

namespace cabsim::sweep {

namespace {

// Replaces the first occurrence only, and leaves the page untouched if the marker is absent.
bool Fill(std::string& page, const std::string& marker, const std::string& text) {
    const size_t at = page.find(marker);
    if (at == std::string::npos) return false;
    page.replace(at, marker.size(), text);
    return true;
}

std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '<' ? std::string("&lt;") : c == '&' ? std::string("&amp;") : std::string(1, c);
    return out;
}

}  // namespace

bool WritePage(std::FILE* out, const nlohmann::ordered_json& document) {
    const std::string data = PageJson(document);
    std::string page = kSweepHtml;
    bool ok = Fill(page, "<!--@TITLE@-->", Escape(document.value("scenario", "")));
    // Fill stands before the && so that it runs even after an earlier marker was missing.
    ok = Fill(page, "<!--@STYLE@-->", kSweepCss) && ok;
    ok = Fill(page, "<!--@DATA@-->", data) && ok;
    ok = Fill(page, "<!--@SCRIPT@-->", kSweepJs) && ok;
    // Returning here leaves the output file untouched, so no half-filled page is written.
    if (!ok) return false;
    return std::fwrite(page.data(), 1, page.size(), out) == page.size();
}

}  // namespace cabsim::sweep
