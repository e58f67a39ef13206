// The self-contained HTML report of a run.
#pragma once

#include <string>
#include <vector>

#include "sim/report/json.h"
#include "sim/report/page.h"
#include "sim/run/expectations.h"

namespace cabsim {

// Writes the report; false with a reason when the file cannot be written.
bool WriteReport(const std::string& path, const Scenario& s, const Results& r, const std::vector<Check>& checks,
                 std::string& error);

// The channel table as the pages' cab widgets read it (sim/report/cab.js): an array of one object
// per channel of plugin/channels.h, with its label, slot, CSV column, constant, meaning and values.
void WriteChannelTable(JsonWriter& j);

// The hash sources of the report's inline scripts and styles, which are the same for every run: a
// page that shows a report in a frame of its own making must allow them too.
PagePolicy ReportSources();

}  // namespace cabsim
