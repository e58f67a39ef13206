/*
 * Changes numbers in a parsed TOML tree before the scenario reader looks at it. ParseFieldSetting
 * and MakeFieldSetting build settings, the first from text and the second from a computed value,
 * and neither touches a tree. ApplyFieldSettings hands the settings one by one to ApplyOne, which
 * splits the field path, walks down from the root table and ends in SetNumber or Scale. A later
 * setting works on what the earlier ones left, so swapping a set and a scale of the same field
 * changes the result. Paths and node types are checked here; ranges are left to the reader.
 */
#include "sim/scenario/fields.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sim/compat/numbers.h"
#include "sim/scenario/fields_apply.h"

namespace cabsim {

namespace {

// One step of a field path: a key, then any number of [index].
struct Step {
    // Not empty in any path that SplitPath accepts.
    std::string key;
    // Applied from left to right, counting from 0: notches[1][2] gives {1, 2}, the third entry of
    // the second row.
    std::vector<size_t> index;
};

// Splits route.station[2].dwell into {route}, {station, [2]} and {dwell}. A key is everything up
// to the next '.' or '[', with no quoting. On failure `steps` holds the steps before the fault, so
// callers must go by the return value.
bool SplitPath(std::string_view field, std::vector<Step>& steps, std::string& error) {
    steps.clear();
    size_t i = 0;
    // The bound is <= so that a trailing '.' or an empty field goes round once more at the end of
    // the text and is refused as an empty key.
    while (i <= field.size()) {
        Step st;
        while (i < field.size() && field[i] != '.' && field[i] != '[') st.key += field[i++];
        if (st.key.empty()) {
            error = "'" + std::string(field) + "' is not a field name (write it as run.start_position or route.station[2].dwell)";
            return false;
        }
        while (i < field.size() && field[i] == '[') {
            const size_t close = field.find(']', i);
            size_t n = 0;
            const char* b = field.data() + i + 1;
            // Without a closing bracket the range ends with the field, so that from_chars still
            // gets valid bounds; the check below refuses it.
            const char* e = close == std::string_view::npos ? field.data() + field.size() : field.data() + close;
            auto [ptr, ec] = std::from_chars(b, e, n);
            // from_chars skips no spaces and takes no minus sign into a size_t, so [ 1] and [-1]
            // fail, as does an index too large for the type; ptr != e catches [2x].
            if (close == std::string_view::npos || ec != std::errc() || ptr != e || b == e) {
                error = "'" + std::string(field) + "': an index is a whole number in brackets, as in station[2]";
                return false;
            }
            st.index.push_back(n);
            i = close + 1;
        }
        steps.push_back(std::move(st));
        if (i == field.size()) break;
        // Can differ from '.' only after a ']', as in station[2]dwell, because the key loop stops
        // at nothing but '.' and '['.
        if (field[i] != '.') {
            error = "'" + std::string(field) + "': expected '.' after ']'";
            return false;
        }
        ++i;
    }
    return true;
}

std::string Keys(const toml::table& t) {
    std::string out;
    for (auto&& [k, v] : t) out += (out.empty() ? "" : ", ") + std::string(k.str());
    // Completes the message "run has ..." for a table without entries.
    return out.empty() ? "nothing" : out;
}

// Puts `v` in place of `n`: an integer stays one while the value is whole, so that integer fields
// (notches, modes) can be swept too; the reader says so when a fraction lands in one.
void SetNumber(toml::node& n, double v, toml::table* parent, const std::string& key, toml::array* arr, size_t at) {
    // Below 9.0e15, which is under 2^53, each whole double is an exact integer and fits int64_t,
    // so the cast loses nothing.
    const bool whole = std::nearbyint(v) == v && std::fabs(v) < 9.0e15;
    if (n.is_integer() && whole) {
        n.as_integer()->get() = static_cast<int64_t>(v);
    } else if (n.is_floating_point()) {
        n.as_floating_point()->get() = v;
    } else if (parent != nullptr) {
        // A TOML node cannot change its type, so an integer that takes a fraction, say 3 * 0.9 =
        // 2.7, is replaced by a new floating-point node. `n` is gone after that: callers must not
        // use it again. Exactly one of `parent` and `arr` is set, namely the container that holds
        // `n`.
        parent->insert_or_assign(key, v);
    } else {
        arr->replace(arr->cbegin() + static_cast<std::ptrdiff_t>(at), v);
    }
}

// Number arrays that are the axis of a table rather than its values, which scaling leaves alone:
// the speeds the traction table is given over, and the positions the gradient starts at.
bool IsAxis(const std::string& path) {
    if (path == "vehicle.traction.speeds") return true;
    const std::string g = "vehicle.gradient[";
    // True for vehicle.gradient[3][0], false for [3][1]. The last test demands that the second
    // bracket is the final one, so a deeper path such as [3][1][0] is no axis.
    return path.rfind(g, 0) == 0 && path.size() > g.size() + 4 && path.compare(path.size() - 4, 4, "][0]") == 0 &&
           path.find('[', g.size()) == path.size() - 3;
}

// Multiplies every number under `n` by `f`; returns how many it changed.
int Scale(toml::node& n, double f, const std::string& path, toml::table* parent, const std::string& key,
          toml::array* arr, size_t at) {
    // Also stops a scale that names the axis itself: the count stays 0 and ApplyOne reports that
    // there is nothing to scale.
    if (IsAxis(path)) return 0;
    if (n.is_integer() || n.is_floating_point()) {
        const double v = n.is_integer() ? static_cast<double>(n.as_integer()->get()) : n.as_floating_point()->get();
        SetNumber(n, v * f, parent, key, arr, at);
        return 1;
    }
    int count = 0;
    if (toml::table* t = n.as_table()) {
        // SetNumber may swap the value under the current key, but it adds and removes no key, so
        // the iteration stays valid.
        for (auto&& [k, v] : *t) {
            const std::string sub(k.str());
            count += Scale(v, f, path + "." + sub, t, sub, nullptr, 0);
        }
    } else if (toml::array* a = n.as_array()) {
        for (size_t i = 0; i < a->size(); ++i)
            count += Scale(*a->get(i), f, path + "[" + std::to_string(i) + "]", nullptr, "", a, i);
    }
    // Strings, booleans and dates add nothing to the count.
    return count;
}

// Keeps two things in step while it walks: `table`, in which the next key is looked up, and
// `path`, its name for messages and for IsAxis.
bool ApplyOne(toml::table& root, const FieldSetting& set, std::string& error) {
    std::vector<Step> steps;
    if (!SplitPath(set.field, steps, error)) return false;
    toml::table* table = &root;
    std::string path;
    for (size_t s = 0; s < steps.size(); ++s) {
        const Step& st = steps[s];
        const bool last = s + 1 == steps.size();
        const std::string here = path.empty() ? st.key : path + "." + st.key;
        toml::node* n = table->get(st.key);
        if (n == nullptr) {
            // A field the file leaves at its default can be set (the reader checks that it exists).
            if (last && st.index.empty() && !set.scale) {
                // A whole value goes in as an integer, which integer fields need and
                // Reader::Number accepts for the others too: run.initialize=2 and run.end_time=600
                // both read well.
                const bool whole = std::nearbyint(set.value) == set.value && std::fabs(set.value) < 9.0e15;
                if (whole) {
                    table->insert(st.key, static_cast<int64_t>(set.value));
                } else {
                    table->insert(st.key, set.value);
                }
                return true;
            }
            error = "'" + here + "' is not in the scenario" + (last && set.scale ? ", so there is nothing to scale" : "") +
                    " (" + (path.empty() ? "the file" : path) + " has " + Keys(*table) + ")";
            return false;
        }
        // The container of `n`, handed on to SetNumber: the table at first, the innermost array
        // once an index was followed.
        toml::table* parent = table;
        toml::array* arr = nullptr;
        size_t at = 0;
        path = here;
        for (size_t ix : st.index) {
            toml::array* a = n->as_array();
            if (a == nullptr) {
                error = "'" + path + "' is not a list, so it has no [" + std::to_string(ix) + "]";
                return false;
            }
            if (ix >= a->size()) {
                error = "'" + path + "' has " + std::to_string(a->size()) + " entries (from [0]), so it has no [" +
                        std::to_string(ix) + "]";
                return false;
            }
            arr = a;
            at = ix;
            parent = nullptr;
            n = a->get(ix);
            path += "[" + std::to_string(ix) + "]";
        }
        if (last) {
            if (set.scale) {
                if (Scale(*n, set.value, path, parent, st.key, arr, at) == 0) {
                    error = "'" + path + "' holds no number to scale";
                    return false;
                }
                return true;
            }
            if (!n->is_integer() && !n->is_floating_point()) {
                error = "'" + path + "' is " + (n->is_array() ? "a list" : n->is_table() ? "a table" : "not a number") +
                        ": scale it with " + set.field + "*=FACTOR, or set one number of it";
                return false;
            }
            SetNumber(*n, set.value, parent, st.key, arr, at);
            return true;
        }
        // A step before the last must end at a table. steps[s + 1] exists here, since the last
        // step has already returned.
        table = n->as_table();
        if (table == nullptr) {
            error = "'" + path + "' is not a table, so it has no field '" + steps[s + 1].key + "'";
            return false;
        }
    }
    return true;
}

}  // namespace

bool ParseFieldSetting(std::string_view text, FieldSetting& out, std::string& error) {
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) {
        error = "'" + std::string(text) + "': expected FIELD=NUMBER or FIELD*=FACTOR, as in vehicle.emergency_decel=1.1";
        return false;
    }
    out = FieldSetting{};
    // The test for eq == 0 above makes text[eq - 1] valid.
    out.scale = text[eq - 1] == '*';
    out.field = std::string(text.substr(0, out.scale ? eq - 1 : eq));
    out.text = std::string(text);
    std::vector<Step> steps;
    // Finds a malformed path now, before any file is read for it; ApplyOne splits the field again
    // when it is applied.
    if (!SplitPath(out.field, steps, error)) return false;
    const std::string number(text.substr(eq + 1));
    // Read the same way whatever the locale, with or without a leading '+'.
    const char* b = number.c_str() + (number.starts_with('+') ? 1 : 0);
    const char* e = number.c_str() + number.size();
    auto [ptr, ec] = compat::FromChars(b, e, out.value);
    // ptr != e refuses trailing text such as 1.1m, b == e an empty number or a lone '+', and
    // isfinite an infinity or NaN.
    if (b == e || ec != std::errc() || ptr != e || !std::isfinite(out.value)) {
        error = "'" + std::string(text) + "': '" + number + "' is not a number";
        return false;
    }
    return true;
}

FieldSetting MakeFieldSetting(const std::string& field, bool scale, double value) {
    char b[40];
    std::snprintf(b, sizeof b, "%.10g", value);
    FieldSetting f;
    f.field = field;
    f.scale = scale;
    // The value is read back from the printed text: 0.30000000000000004 prints as 0.3 and is
    // stored as 0.3.
    compat::FromChars(b, b + std::strlen(b), f.value);
    f.text = field + (scale ? "*=" : "=") + b;
    return f;
}

bool ApplyFieldSettings(toml::table& root, const std::vector<FieldSetting>& settings, std::string& error) {
    for (const FieldSetting& s : settings) {
        if (!ApplyOne(root, s, error)) {
            // Stops at the first failure with the earlier settings already in `root`, so the
            // caller must give the tree up.
            error = s.text + ": " + error;
            return false;
        }
    }
    return true;
}

}  // namespace cabsim
