#include "sim/sweep/page.h"

#include <string>

#include "report_assets.h"
#include "sim/report/json.h"
#include "sim/report/page.h"
#include "sweep_assets.h"

namespace cabsim::sweep {

bool WritePage(std::FILE* out, const nlohmann::ordered_json& document, std::string& error) {
    // The scenario's name reaches the title through the page script (document.title), as data.
    std::string page;
    if (!FillPage(kSweepHtml,
                  {{"STYLE", kSweepCss}, {"ERRORS", kErrorStatusJs}, {"DATA", PageJson(document)}, {"SCRIPT", kSweepJs}},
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
