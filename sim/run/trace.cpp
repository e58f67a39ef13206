/*
 * Writes one CSV header and one row per shown frame from a single compile-time list of columns, so
 * names and values cannot fall out of step. CsvTrace walks kColumns with std::apply, Put picks the
 * number format from the getter's return type, and CsvWriter gathers the text in a buffer that
 * goes to the file when the next piece might not fit. A failed write is remembered and reported by
 * Flush.
 */
#include "sim/run/trace.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include "plugin/channels.h"
#include "sim/compat/numbers.h"
#include "sim/run/shown.h"

namespace cabsim {

using namespace cabsignal;

namespace {

// A double in fixed notation: sign, up to 309 integer digits, the point and 3 decimals.
constexpr size_t kLongestFixed = 1 + std::numeric_limits<double>::max_exponent10 + 1 + 1 + 3;
// digits10 is 18 for int64_t, one less than the 19 digits its largest values have, hence the extra
// 1; with the sign that makes 20, as in -9223372036854775808.
constexpr size_t kLongestInt = 1 + std::numeric_limits<int64_t>::digits10 + 1;
constexpr size_t kLongestField = std::max(kLongestFixed, kLongestInt);
constexpr size_t kBlock = 1 << 16;

struct Fixed {
    double value;
    int digits;
};
void Put(CsvWriter& w, Fixed x) { w.Fixed(x.value, x.digits); }
// A getter must return Fixed or an integer: a bare double would convert to int64_t here and lose
// its decimals.
void Put(CsvWriter& w, int64_t v) { w.Int(v); }

template <class Get>
struct Column {
    const char* name;
    Get get;
};
// Each lambda has its own unnamed type, so Get has to be deduced; in C++17 an aggregate needs this
// guide for that.
template <class Get>
Column(const char*, Get) -> Column<Get>;

// The trace's own columns, in order: the header and every row are written from this one list.
constexpr std::tuple kColumns{
    Column{"time", [](const ShownFrame& f) { return Fixed{f.time, 3}; }},
    Column{"position", [](const ShownFrame& f) { return Fixed{f.state.location, 3}; }},
    Column{"speed", [](const ShownFrame& f) { return Fixed{f.state.speed, 3}; }},
    Column{"pressure", [](const ShownFrame& f) { return Fixed{f.state.brakeCylinderPressure, 0}; }},
    Column{"brake", [](const ShownFrame& f) -> int64_t { return f.out.brake; }},
    Column{"power", [](const ShownFrame& f) -> int64_t { return f.out.power; }},
    Column{"reverser", [](const ShownFrame& f) -> int64_t { return f.out.reverser; }},
    Column{"driver_brake", [](const ShownFrame& f) -> int64_t { return f.observed.driverBrake; }},
    Column{"driver_power", [](const ShownFrame& f) -> int64_t { return f.observed.driverPower; }},
    Column{"mode", [](const ShownFrame& f) -> int64_t { return f.mode; }},
    Column{"permitted", [](const ShownFrame& f) { return Fixed{f.permitted, 0}; }},
    Column{"target_speed", [](const ShownFrame& f) { return Fixed{f.target, 0}; }},
    Column{"target_distance_segments",
           [](const ShownFrame& f) { return int64_t{f.panel[kPanelDistanceBarLow]} + f.panel[kPanelDistanceBarHigh]; }},
    Column{"signal", [](const ShownFrame& f) -> int64_t { return f.panel[kPanelSignal]; }},
    Column{"ato_selected", [](const ShownFrame& f) -> int64_t { return f.panel[kPanelAtoSelected]; }},
    Column{"ato_run", [](const ShownFrame& f) -> int64_t { return f.panel[kPanelAtoRun]; }},
    Column{"ato_lamp", [](const ShownFrame& f) -> int64_t { return f.panel[kPanelAtoLamp]; }},
    Column{"dvs_stage", [](const ShownFrame& f) -> int64_t { return f.panel[kPanelDvsStage]; }},
    Column{"brake_lamp", [](const ShownFrame& f) -> int64_t { return f.panel[kPanelBrakeLamp]; }},
    Column{"overspeed_sound", [](const ShownFrame& f) -> int64_t { return f.sound[kSoundOverspeed]; }},
    Column{"doors_open", [](const ShownFrame& f) -> int64_t { return f.observed.doorsOpen ? 1 : 0; }},
    Column{"wiper", [](const ShownFrame& f) -> int64_t { return f.panel[kShownWiperPanel]; }},
};

}  // namespace

// With kLongestField to spare, a number forces a flush only once more than kBlock bytes are
// waiting.
CsvWriter::CsvWriter(std::FILE* f) : f_(f), buf_(kBlock + kLongestField) {}

void CsvWriter::Text(const char* s) {
    for (size_t n = std::strlen(s); n > 0;) {
        // Text has no length limit, so it is copied in pieces: room for one byte is enough to go
        // on.
        Reserve(1);
        size_t k = std::min(n, buf_.size() - len_);
        std::memcpy(buf_.data() + len_, s, k);
        len_ += k, s += k, n -= k;
    }
}

void CsvWriter::Int(int64_t v) {
    Reserve(kLongestInt);
    len_ = static_cast<size_t>(std::to_chars(buf_.data() + len_, buf_.data() + buf_.size(), v).ptr - buf_.data());
}

void CsvWriter::Fixed(double v, int digits) {
    // Nothing is written, yet the separators around it are, so the row keeps its column count.
    if (std::isnan(v)) return;
    Reserve(kLongestFixed);
    auto r = compat::ToCharsFixed(buf_.data() + len_, buf_.data() + buf_.size(), v, digits);
    if (r.ec == std::errc()) len_ = static_cast<size_t>(r.ptr - buf_.data());
}

bool CsvWriter::Flush() {
    // Without a file the text is dropped and counts as no failure. Once set, failed_ stays set, so
    // a later good write does not hide a lost block.
    if (f_ != nullptr && len_ > 0 && std::fwrite(buf_.data(), 1, len_, f_) != len_) failed_ = true;
    len_ = 0;
    return !failed_;
}

CsvTrace::CsvTrace(std::FILE* f, const std::vector<int>& channels) : csv_(f), channels_(channels) {
    std::apply(
        [&](const auto&... c) {
            bool first = true;
            auto name = [&](const char* text) {
                if (!first) csv_.Text(",");
                csv_.Text(text);
                first = false;
            };
            (name(c.name), ...);
        },
        kColumns);
    // No comma is written here, so the channel header has to bring its own leading one, as the
    // channel values in Frame must.
    csv_.Text(channels_.Header().c_str());
    csv_.End();
}

void CsvTrace::Frame(const ShownFrame& f) {
    std::apply(
        [&](const auto&... c) {
            // The fold over the comma operator runs left to right, so the fields come out in the
            // order of the header.
            bool first = true;
            auto field = [&](auto value) {
                if (!first) csv_.Sep();
                Put(csv_, value);
                first = false;
            };
            (field(c.get(f)), ...);
        },
        kColumns);
    if (!channels_.Empty())
        csv_.Raw(channels_.MaxLength(), [&](char* p) { return channels_.Append(f.panel, f.sound, p); });
    csv_.End();
}

}  // namespace cabsim
