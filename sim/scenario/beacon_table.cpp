#include "sim/scenario/beacon_table.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace cabsim {

namespace {

struct Cell {
    std::string text;
    int column = 1;  // where the cell starts, from 1
};

// Splits one line into cells: commas separate, a cell in double quotes may hold commas and
// doubled quotes. Returns false with the column of the fault.
bool SplitLine(const std::string& line, std::vector<Cell>& cells, int& badColumn, std::string& what) {
    cells.clear();
    size_t i = 0;
    for (;;) {
        Cell c;
        c.column = static_cast<int>(i) + 1;
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    badColumn = c.column;
                    what = "quoted cell is not closed";
                    return false;
                }
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        c.text += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                c.text += line[i++];
            }
            if (i < line.size() && line[i] != ',') {
                badColumn = static_cast<int>(i) + 1;
                what = "expected a comma after the quoted cell";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ',') c.text += line[i++];
            // Spreadsheets pad cells; the value is what stands between the spaces.
            size_t b = c.text.find_first_not_of(" \t"), e = c.text.find_last_not_of(" \t");
            c.text = b == std::string::npos ? "" : c.text.substr(b, e - b + 1);
            if (b != std::string::npos) c.column += static_cast<int>(b);
        }
        cells.push_back(std::move(c));
        if (i >= line.size()) return true;
        ++i;  // the comma
    }
}

enum Column { kPosition, kType, kSignal, kDistance, kTo, kData, kNote, kColumns };
constexpr const char* kNames[kColumns] = {"position", "type", "signal", "distance", "to", "data", "note"};

}  // namespace

bool ReadBeaconTable(const std::string& path, std::vector<Beacon>& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error.clear();
        return false;
    }
    auto fail = [&](int line, int column, const std::string& what) {
        std::ostringstream m;
        m << path << ":" << line << ":" << column << ": " << what;
        error = m.str();
        return false;
    };
    std::string line;
    int lineNo = 0;
    int at[kColumns];
    for (int& a : at) a = -1;
    bool header = false;
    std::vector<Cell> cells;
    int bad = 0;
    std::string what;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // a spreadsheet's byte-order mark
        if (line.find_first_not_of(" \t,") == std::string::npos) continue;     // blank, or only empty cells
        if (!SplitLine(line, cells, bad, what)) return fail(lineNo, bad, what);
        if (!header) {
            for (size_t i = 0; i < cells.size(); ++i) {
                int col = -1;
                for (int k = 0; k < kColumns; ++k)
                    if (cells[i].text == kNames[k]) col = k;
                if (col < 0)
                    return fail(lineNo, cells[i].column,
                                "unknown column '" + cells[i].text +
                                    "' (expected position, type, signal, distance or to, data, note)");
                if (at[col] >= 0) return fail(lineNo, cells[i].column, "column '" + cells[i].text + "' given twice");
                at[col] = static_cast<int>(i);
            }
            if (at[kPosition] < 0) return fail(lineNo, 1, "the header needs a 'position' column");
            if (at[kType] < 0) return fail(lineNo, 1, "the header needs a 'type' column");
            header = true;
            continue;
        }
        size_t width = 0;
        for (int a : at) width = std::max(width, static_cast<size_t>(a + 1));
        if (cells.size() > width)
            return fail(lineNo, cells[width].column,
                        "more cells than the header has columns (a comma in a note needs double quotes)");
        auto cell = [&](Column c) -> const Cell* {
            if (at[c] < 0 || static_cast<size_t>(at[c]) >= cells.size() || cells[at[c]].text.empty()) return nullptr;
            return &cells[at[c]];
        };
        auto number = [&](Column c, double& v) {
            const Cell* x = cell(c);
            const char* b = x->text.data();
            const char* e = b + x->text.size();
            auto r = std::from_chars(b, e, v);
            if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v))
                return fail(lineNo, x->column, std::string(kNames[c]) + ": expected a number, got '" + x->text + "'");
            return true;
        };
        auto integer = [&](Column c, int& v) {
            const Cell* x = cell(c);
            const char* b = x->text.data();
            const char* e = b + x->text.size();
            if (b != e && *b == '+') ++b;
            int64_t w = 0;
            auto r = std::from_chars(b, e, w);
            if (r.ec != std::errc() || r.ptr != e)
                return fail(lineNo, x->column, std::string(kNames[c]) + ": expected an integer, got '" + x->text + "'");
            if (w < INT32_MIN || w > INT32_MAX)
                return fail(lineNo, x->column, std::string(kNames[c]) + ": integer out of the 32-bit range");
            v = static_cast<int>(w);
            return true;
        };
        Beacon b;
        b.where = SourceLoc{path, lineNo, 1};
        if (cell(kPosition) == nullptr) return fail(lineNo, 1, "position: missing");
        if (cell(kType) == nullptr) return fail(lineNo, 1, "type: missing");
        if (!number(kPosition, b.at) || !integer(kType, b.type)) return false;
        if (cell(kSignal) != nullptr && !integer(kSignal, b.signal)) return false;
        if (cell(kData) != nullptr && !integer(kData, b.data)) return false;
        if (cell(kDistance) != nullptr && cell(kTo) != nullptr)
            return fail(lineNo, cell(kTo)->column, "to: give either distance or to, not both");
        if (cell(kTo) != nullptr) {
            b.absolute = true;
            if (!number(kTo, b.to)) return false;
        } else if (cell(kDistance) != nullptr) {
            double d = 0.0;
            if (!number(kDistance, d)) return false;
            b.distance = static_cast<float>(d);
        }
        if (const Cell* n = cell(kNote)) b.note = n->text;
        out.push_back(std::move(b));
    }
    if (in.bad()) return fail(lineNo, 1, "cannot read the table");
    if (!header) return fail(1, 1, "empty table: expected a header line (position,type,signal,to,data,note)");
    return true;
}

}  // namespace cabsim
