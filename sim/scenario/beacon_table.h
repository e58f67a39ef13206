// Beacons and stations from tables (CSV, as a spreadsheet exports them): one header line naming
// the columns, then one beacon or station per line; empty cells take the defaults, a cell with a
// comma goes in double quotes. A fault names the table, its line and its column, like a fault
// in the scenario does.
#pragma once

#include <string>
#include <vector>

#include "sim/scenario/scenario.h"

namespace cabsim {

// Appends the table's beacons to `out`. False on a fault: `error` holds "file:line:col: what",
// or is empty when the file cannot be opened at all (the caller names the field that gave it).
// Beacon columns: position and type (required), signal, distance or to, data, note.
bool ReadBeaconTable(const std::string& path, std::vector<Beacon>& out, std::string& error);
// Station columns: name and stop (required), dwell, doors, window, pass; in the order the train
// reaches them.
bool ReadStationTable(const std::string& path, std::vector<Station>& out, std::string& error);

}  // namespace cabsim
