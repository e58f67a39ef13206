// Beacons from a table (CSV, as a spreadsheet exports it): one header line naming the columns,
// then one beacon per line. Columns: position and type (required), signal, distance or to, data,
// note. A fault names the table, its line and its column, like a fault in the scenario does.
#pragma once

#include <string>
#include <vector>

#include "sim/scenario/scenario.h"

namespace cabsim {

// Appends the table's beacons to `out`. False on a fault: `error` holds "file:line:col: what",
// or is empty when the file cannot be opened at all (the caller names the field that gave it).
bool ReadBeaconTable(const std::string& path, std::vector<Beacon>& out, std::string& error);

}  // namespace cabsim
