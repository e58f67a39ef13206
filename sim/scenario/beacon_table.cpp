#include "sim/scenario/beacon_table.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cctype>
#include <sstream>

#include "sim/compat/numbers.h"
#include "sim/host/platform.h"
#include "sim/scenario/ranges.h"
#include "sim/scenario/text_check.h"

namespace cabsim {

namespace {

// A cell as a message shows it: a few dozen characters, however long the cell.
std::string Shown(const std::string& cell) {
    constexpr size_t kShown = 40;
    return cell.size() <= kShown ? cell : cell.substr(0, kShown) + "... (" + std::to_string(cell.size()) + " characters)";
}

// Where the digits of a number cell start: one rule for every column, as in the scenario itself
// (TOML): a sign, '+' or '-', may lead, but only one.
const char* AfterPlus(const char* b, const char* e) {
    return b + 1 < e && *b == '+' && b[1] != '-' && b[1] != '+' ? b + 1 : b;
}


struct Cell {
    std::string text;
    int column = 1;  // where the cell starts, from 1
};

const char* SepName(char sep) { return sep == ';' ? "semicolon" : "comma"; }

// The separator of a table whose first line is `header`: a semicolon when the line has one and no
// comma outside quotes (a spreadsheet's CSV where the comma is the decimal mark), else a comma.
char SeparatorOf(const std::string& header) {
    bool quoted = false, semicolon = false;
    for (char c : header) {
        if (c == '"') quoted = !quoted;
        if (!quoted && c == ',') return ',';
        if (!quoted && c == ';') semicolon = true;
    }
    return semicolon ? ';' : ',';
}

// Splits one line into cells: `sep` separates (a comma, or the semicolon of a spreadsheet in a
// locale with decimal commas), a cell in double quotes may hold it and doubled quotes. Returns false with the column of the fault.
bool SplitLine(const std::string& line, char sep, std::vector<Cell>& cells, int& badColumn, std::string& what) {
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
            if (i < line.size() && line[i] != sep) {
                badColumn = static_cast<int>(i) + 1;
                what = std::string("expected a ") + SepName(sep) + " after the quoted cell";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != sep) c.text += line[i++];
            // Spreadsheets pad cells; the value is what stands between the spaces.
            size_t b = c.text.find_first_not_of(" \t"), e = c.text.find_last_not_of(" \t");
            c.text = b == std::string::npos ? "" : c.text.substr(b, e - b + 1);
            if (b != std::string::npos) c.column += static_cast<int>(b);
        }
        cells.push_back(std::move(c));
        if (i >= line.size()) return true;
        ++i;  // the separator
    }
}

// One table: the header's columns, then rows of cells; every fault names file, line and column.
class Table {
public:
    // The first `required` columns must be in the header.
    Table(std::string path, std::vector<const char*> columns, size_t required)
        : path_(std::move(path)), names_(std::move(columns)), required_(required) {
        at_.assign(names_.size(), -1);
    }

    // False with `error` empty when the file cannot be opened, or set when its text cannot be read.
    bool Open(std::string& error) {
        // By UTF-8 name on every platform.
        std::string bytes, why;
        if (!ReadWholeFile(path_, bytes, why)) {
            error.clear();
            return false;
        }
        if (IsUtf16(bytes)) {
            error = path_ + ": the table is UTF-16 (a spreadsheet's \"Unicode text\"): save it as CSV UTF-8";
            return false;
        }
        const std::string_view text = WithoutWindowsMarks(bytes);
        size_t line = 0, column = 0, at = 0;
        if (!PlainUtf8(text, line, column, at)) {
            line_ = static_cast<int>(line);
            const auto c = static_cast<unsigned char>(text[at]);
            if (c >= 0x80) return Fail(static_cast<int>(column), "not UTF-8: save the table as CSV UTF-8", error);
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", c);
            return Fail(static_cast<int>(column), std::string("the control character ") + code + ": a table holds plain text", error);
        }
        in_.str(std::string(text));
        return true;
    }

    // The next row; false at the end or on a fault (then `error` is set). Reads the header first,
    // and before it the separator line a spreadsheet may write (`sep=;`).
    bool Next(std::string& error) {
        std::string line;
        while (std::getline(in_, line)) {
            ++line_;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!header_ && sep_ == 0 && line.size() == 5 && (line.rfind("sep=", 0) == 0 || line.rfind("SEP=", 0) == 0)) {
                sep_ = line[4];
                if (sep_ != ',' && sep_ != ';') return Fail(5, "the separator must be a comma or a semicolon", error);
                continue;
            }
            if (line.find_first_not_of(" \t,;") == std::string::npos) continue;  // blank, or only empty cells
            if (sep_ == 0) sep_ = SeparatorOf(line);
            int bad = 0;
            std::string what;
            if (!SplitLine(line, sep_, cells_, bad, what)) return Fail(bad, what, error);
            if (!header_) {
                if (!Header(error)) return false;
                continue;
            }
            size_t width = 0;
            for (int a : at_) width = std::max(width, static_cast<size_t>(a + 1));
            if (cells_.size() > width)
                return Fail(cells_[width].column,
                            std::string("more cells than the header has columns (a ") + SepName(sep_) + " in a cell needs double quotes)", error);
            return true;
        }
        if (in_.bad()) return Fail(1, "cannot read the table", error);
        if (!header_) {
            line_ = 1;
            return Fail(1, "empty table: expected a header line naming the columns", error);
        }
        error.clear();
        return false;
    }

    bool Has(int c) const {
        return at_[c] >= 0 && static_cast<size_t>(at_[c]) < cells_.size() && !cells_[at_[c]].text.empty();
    }
    int Line() const { return line_; }
    int ColumnOf(int c) const { return Has(c) ? cells_[at_[c]].column : 1; }
    const std::string& Raw(int c) const { return cells_[at_[c]].text; }

    // A number within [low, high], the same bounds as the scenario's own fields.
    bool Number(int c, double& v, double low, double high, const char* unit, std::string& error) const {
        const Cell& x = cells_[at_[c]];
        // In a semicolon table the comma is the decimal mark.
        std::string text = x.text;
        if (sep_ == ';') std::replace(text.begin(), text.end(), ',', '.');
        const char* e = text.data() + text.size();
        const char* b = AfterPlus(text.data(), e);
        auto r = compat::FromChars(b, e, v);
        if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v))
            return Fail(x.column, std::string(names_[c]) + ": expected a number, got '" + Shown(x.text) + "'", error);
        if (!(v >= low && v <= high))
            return Fail(x.column, std::string(names_[c]) + ": must lie between " + ShowNumber(low) + " and " + ShowNumber(high) +
                                      " " + unit + ", got " + Shown(x.text),
                        error);
        return true;
    }
    // A name or note: one line of plain text, as in the scenario itself.
    bool Text(int c, std::string& out, std::string& error) const {
        const Cell& x = cells_[at_[c]];
        for (size_t i = 0; i < x.text.size(); ++i) {
            const unsigned char ch = static_cast<unsigned char>(x.text[i]);
            if (ch < 0x20 || ch == 0x7f) {
                char code[8];
                std::snprintf(code, sizeof code, "U+%04X", ch);
                return Fail(x.column + static_cast<int>(i), std::string(names_[c]) + ": contains the control character " +
                                                                code + "; use plain text on one line",
                            error);
            }
        }
        out = x.text;
        return true;
    }
    bool Integer(int c, int& v, std::string& error) const {
        const Cell& x = cells_[at_[c]];
        const char* e = x.text.data() + x.text.size();
        const char* b = AfterPlus(x.text.data(), e);
        int64_t w = 0;
        auto r = std::from_chars(b, e, w);
        if (r.ec != std::errc() || r.ptr != e)
            return Fail(x.column, std::string(names_[c]) + ": expected an integer, got '" + Shown(x.text) + "'", error);
        if (w < INT32_MIN || w > INT32_MAX) return Fail(x.column, std::string(names_[c]) + ": integer out of the 32-bit range", error);
        v = static_cast<int>(w);
        return true;
    }
    bool Fail(int column, const std::string& what, std::string& error) const {
        std::ostringstream m;
        m << path_ << ":" << line_ << ":" << column << ": " << what;
        error = m.str();
        return false;
    }
    const std::string& Path() const { return path_; }

private:
    bool Header(std::string& error) {
        for (size_t i = 0; i < cells_.size(); ++i) {
            int col = -1;
            for (size_t k = 0; k < names_.size(); ++k)
                if (cells_[i].text == names_[k]) col = static_cast<int>(k);
            if (col < 0) {
                std::string list;
                for (const char* n : names_) list += list.empty() ? n : std::string(", ") + n;
                return Fail(cells_[i].column, "unknown column '" + Shown(cells_[i].text) + "' (expected " + list + ")", error);
            }
            if (at_[col] >= 0) return Fail(cells_[i].column, "column '" + Shown(cells_[i].text) + "' given twice", error);
            at_[col] = static_cast<int>(i);
        }
        for (size_t k = 0; k < required_; ++k)
            if (at_[k] < 0) return Fail(1, std::string("the header needs a '") + names_[k] + "' column", error);
        header_ = true;
        return true;
    }

    std::string path_;
    std::vector<const char*> names_;
    size_t required_;
    std::vector<int> at_;
    std::istringstream in_;
    char sep_ = 0;  // the separator, once the first line has shown it
    std::vector<Cell> cells_;
    int line_ = 0;
    bool header_ = false;
};

enum BeaconColumn { kPosition, kType, kSignal, kDistance, kTo, kData, kNote };
enum StationColumn { kName, kStop, kDwell, kDoors, kWindow, kPass };

}  // namespace

bool ReadBeaconTable(const std::string& path, std::vector<Beacon>& out, std::string& error) {
    Table t(path, {"position", "type", "signal", "distance", "to", "data", "note"}, 2);
    if (!t.Open(error)) return false;
    while (t.Next(error)) {
        Beacon b;
        b.where = SourceLoc{path, t.Line(), 1};
        if (!t.Has(kPosition)) return t.Fail(1, "position: missing", error);
        if (!t.Has(kType)) return t.Fail(1, "type: missing", error);
        if (!t.Number(kPosition, b.at, -kMaxPosition, kMaxPosition, "m", error) || !t.Integer(kType, b.type, error)) return false;
        if (t.Has(kSignal) && !t.Integer(kSignal, b.signal, error)) return false;
        if (t.Has(kData) && !t.Integer(kData, b.data, error)) return false;
        if (t.Has(kDistance) && t.Has(kTo)) return t.Fail(t.ColumnOf(kTo), "to: give either distance or to, not both", error);
        if (t.Has(kTo)) {
            b.absolute = true;
            if (!t.Number(kTo, b.to, -kMaxPosition, kMaxPosition, "m", error)) return false;
        } else if (t.Has(kDistance)) {
            double d = 0.0;
            if (!t.Number(kDistance, d, -kMaxPosition, kMaxPosition, "m", error)) return false;
            b.distance = static_cast<float>(d);
        }
        if (t.Has(kNote) && !t.Text(kNote, b.note, error)) return false;
        // Findings about a field point at its cell.
        auto cell = [&](int c) { return SourceLoc{path, t.Line(), t.ColumnOf(c)}; };
        b.whereAt = cell(kPosition);
        b.whereType = cell(kType);
        b.whereSignal = cell(kSignal);
        b.whereData = cell(kData);
        b.whereTo = cell(t.Has(kTo) ? kTo : kDistance);
        out.push_back(std::move(b));
    }
    return error.empty();
}

bool ReadStationTable(const std::string& path, std::vector<Station>& out, std::string& error) {
    Table t(path, {"name", "stop", "dwell", "doors", "window", "pass"}, 2);
    if (!t.Open(error)) return false;
    while (t.Next(error)) {
        Station st;
        st.where = SourceLoc{path, t.Line(), 1};
        if (!t.Has(kName)) return t.Fail(1, "name: missing", error);
        if (!t.Has(kStop)) return t.Fail(t.ColumnOf(kName), "stop: missing", error);
        if (!t.Text(kName, st.name, error)) return false;
        if (!t.Number(kStop, st.stop, -kMaxPosition, kMaxPosition, "m", error)) return false;
        if (t.Has(kDwell) && !t.Number(kDwell, st.dwell, 0.0, kMaxScenarioSeconds, "s", error)) return false;
        if (t.Has(kWindow) && !t.Number(kWindow, st.window, 0.0, kMaxPosition, "m", error)) return false;
        if (t.Has(kDoors)) st.doors = t.Raw(kDoors);
        if (st.doors != "left" && st.doors != "right" && st.doors != "both")
            return t.Fail(t.ColumnOf(kDoors), "doors: expected left, right or both, got '" + Shown(st.doors) + "'", error);
        if (st.dwell < 0) return t.Fail(t.ColumnOf(kDwell), "dwell: must not be negative", error);
        if (st.window <= 0) return t.Fail(t.ColumnOf(kWindow), "window: must be positive", error);
        if (t.Has(kPass)) {
            // A spreadsheet writes TRUE and FALSE; any case is read.
            std::string p = t.Raw(kPass);
            std::transform(p.begin(), p.end(), p.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
            if (p != "true" && p != "false" && p != "yes" && p != "no")
                return t.Fail(t.ColumnOf(kPass), "pass: expected true or false, got '" + Shown(t.Raw(kPass)) + "'", error);
            st.pass = p == "true" || p == "yes";
        }
        if (!out.empty() && st.stop <= out.back().stop)
            return t.Fail(t.ColumnOf(kStop), "stop: stations must be listed in the order the train reaches them", error);
        out.push_back(std::move(st));
    }
    return error.empty();
}

}  // namespace cabsim
