#include "sim/sweep/page.h"

#include <string>

#include "report_assets.h"
#include "sim/report/page.h"
#include "sweep_assets.h"

namespace cabsim::sweep {

namespace {

// The document as data inside the page: compact, and inert there as the page filler's strings
// are. < > & DEL and U+2028/U+2029 occur in JSON text only inside strings, so each is written as
// its \u escape wherever it stands; a byte that is not UTF-8 (a path may hold one) becomes U+FFFD.
std::string PageData(const nlohmann::ordered_json& document) {
    const std::string text = document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    char u4[8];
    for (size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        unsigned code = 0;
        if (u == '<' || u == '>' || u == '&' || u == 0x7f) {
            code = u;
        } else if (u == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xa8 || static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
            code = 0x2000u | (static_cast<unsigned char>(text[i + 2]) - 0x80u);
            i += 2;
        } else {
            out += text[i];
            continue;
        }
        std::snprintf(u4, sizeof u4, "\\u%04x", code);
        out += u4;
    }
    return out;
}

}  // namespace

bool WritePage(std::FILE* out, const nlohmann::ordered_json& document, std::string& error) {
    // The scenario's name reaches the title through the page script (document.title), as data.
    std::string page;
    if (!FillPage(kSweepHtml,
                  {{"STYLE", kSweepCss}, {"ERRORS", kErrorStatusJs}, {"DATA", PageData(document)}, {"SCRIPT", kSweepJs}},
                  {}, page, error)) {
        error += " (sim/sweep/sweep.html, a build fault)";
        return false;
    }
    if (std::fwrite(page.data(), 1, page.size(), out) != page.size()) {
        error = "cannot write the page";
        return false;
    }
    return true;
}

}  // namespace cabsim::sweep
