// Writes docs/channels.md from the channel table and the option defaults, so the page a cab
// builder reads is the table the library is built from.
//
//   gen_channels                 print the page
//   gen_channels --write FILE    write it to FILE
//   gen_channels --check FILE    exit 1 if FILE differs from the page (CTest runs this)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/channels.h"
#include "plugin/confload.h"
#include "sim/route/route_model.h"

namespace {

using cabsignal::gOpts;

struct Row {
    const char* name;
    int index;
    const char* values;
    const char* meaning;
};

#define CABSIGNAL_ROW(name, index, values, meaning) Row{#name, index, values, meaning},
const std::vector<Row> kPanel = {CABSIGNAL_PANEL_CHANNELS(CABSIGNAL_ROW)};
const std::vector<Row> kSound = {CABSIGNAL_SOUND_CHANNELS(CABSIGNAL_ROW)};
const std::vector<Row> kKeys = {CABSIGNAL_KEYS(CABSIGNAL_ROW)};
const std::vector<Row> kBeacons = {CABSIGNAL_BEACONS(CABSIGNAL_ROW)};
#undef CABSIGNAL_ROW

// How each channel is drawn, row for row with the channel tables (channels.h checks the order).
struct Drawing {
    const char* kind;
    const char* group;
    const char* names;  // "code=name;..."
};
#define CABSIGNAL_DRAW(name, kind, group, names) Drawing{kind, group, names},
const std::vector<Drawing> kPanelDrawing = {CABSIGNAL_PANEL_DRAWING(CABSIGNAL_DRAW)};
const std::vector<Drawing> kSoundDrawing = {CABSIGNAL_SOUND_DRAWING(CABSIGNAL_DRAW)};
#undef CABSIGNAL_DRAW

struct WindshieldDrawing {
    int first, count;
    const char* kind;
};
#define CABSIGNAL_WINDSHIELD_ROW(first, count, kind, group, meaning, names) WindshieldDrawing{first, count, kind},
const std::vector<WindshieldDrawing> kWindshieldDrawing = {CABSIGNAL_WINDSHIELD_DRAWING(CABSIGNAL_WINDSHIELD_ROW)};
#undef CABSIGNAL_WINDSHIELD_ROW

// "0=dark;1=lit" as "0 dark, 1 lit".
std::string Names(const char* names) {
    std::string out;
    for (const char* p = names; *p != '\0'; ++p) {
        if (*p == '=') out += ' ';
        else if (*p == ';') out += "; ";
        else if (*p == '|') out += "\\|";
        else out += *p;
    }
    return out.empty() ? "-" : out;
}

std::string Cell(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '|') out += '\\';
        out += *p;
    }
    return out.empty() ? "-" : out;
}

std::string Fixed(double v, int digits) {
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(digits);
    o << v;
    return o.str();
}

const Row* PanelAt(int index) {
    for (const Row& r : kPanel)
        if (r.index == index) return &r;
    return nullptr;
}

std::string Page() {
    cabsignal::SetDefaults();
    const int wiperPanel = gOpts[cabsignal::optWiperPanel];
    const int dropBase = gOpts[cabsignal::optDropPanelBase];
    const int dropCount = gOpts[cabsignal::optDropCount];
    const int dropLast = dropBase + dropCount;  // cleared by the wiper, owns no drop
    // The report draws the windshield from the table in channels.h; it must name the defaults.
    const bool drawnAsDefaults = kWindshieldDrawing.size() == 2 && kWindshieldDrawing[0].first == wiperPanel &&
                                 kWindshieldDrawing[0].count == 1 && kWindshieldDrawing[1].first == dropBase &&
                                 kWindshieldDrawing[1].count == dropCount;
    if (!drawnAsDefaults) {
        std::cerr << "plugin/channels.h: CABSIGNAL_WINDSHIELD_DRAWING does not match the option defaults (wiper panel "
                  << wiperPanel << ", drop cells " << dropBase << " + " << dropCount << ")\n";
        std::exit(1);
    }

    std::ostringstream o;
    o << "# Cab panel and sound channels\n\n"
         "<!-- Generated from plugin/channels.h by docs/gen_channels.cpp; see the last section. -->\n\n"
         "A cab built for this library binds the panel and sound indices below to its lamps, pointers,\n"
         "digit displays and sound files. The library writes plain integers into the host's two\n"
         "arrays of "
      << cabsignal::kChannelCount
      << " entries each. Every panel index not listed is never written and stays 0; every sound\n"
         "index not listed stays "
      << cabsignal::kSoundStop << ".\n\n";

    o << "Sound values: " << cabsignal::kSoundPlayOnce << " = play once, " << cabsignal::kSoundLoop
      << " = play in a loop, " << cabsignal::kSoundStop
      << " = stop. A once-trigger is written as " << cabsignal::kSoundPlayOnce
      << " and not written back.\n\n";

    o << "A host takes a once-trigger when it starts the sound; cabsim, as host, then leaves "
      << cabsignal::kSoundContinue
      << " in the entry, so that\nthe next trigger is seen as a new one.\n\n";
    o << "The columns Drawn as, Group and Value names are what cabsim's report draws its cab panel from.\n\n";
    o << "## Panel\n\n| Panel | Values | Meaning | Drawn as | Group | Value names | Constant |\n"
         "|---:|---|---|---|---|---|---|\n";
    for (size_t i = 0; i < kPanel.size(); ++i) {
        const Row& r = kPanel[i];
        const Drawing& d = kPanelDrawing[i];
        o << "| " << r.index << " | " << Cell(r.values) << " | " << Cell(r.meaning) << " | " << d.kind << " | "
          << d.group << " | " << Names(d.names) << " | `" << r.name << "` |\n";
    }
    // Channels whose name promises less than, or other than, what the library writes there. Each
    // statement names a scenario and the condition that shows it, as the guides do; the guides'
    // test runs them.
    o << "\n### Panels that show more than their name\n\n"
         "- **Panel " << cabsignal::kPanelMode
      << "** shows the mode group, but not always the protection's: an overspeed trip on the line\n"
         "  speed or on the curve to a lower one shows 6, as cab signalling does, while the mode-code\n"
         "  digits (panels " << cabsignal::kPanelModeHundreds << " and " << cabsignal::kPanelModeTens
      << ") show 10 and the brake is 9 [overspeed: `mode == 10 and panel[21] == 6 and panel[223] == 1 and panel[224] == 0 and brake == 9`];\n"
         "  a trip from restricted driving or standby shows 10 [restricted: `mode == 10 and panel[21] == 10`]. In cab\n"
         "  signalling it shows 12 once the signal ahead shows 1 (stop ahead), and still after the signal\n"
         "  clears [scenarios/standing_cab: `mode == 6 and panel[21] == 12 and panel[110] == 6`].\n"
         "  cabsim's `mode` (conditions, the trace's `mode` column, the summary) is the mode-code digits'.\n"
         "- **Panel " << cabsignal::kPanelSequenceLamp3
      << "** is lit at every moment no lamp sequence runs, from the first frame on: on a line\n"
         "  without a type-6 beacon it never goes dark [three_stations: `time < 0.1 and panel[64] == 1`]\n"
         "  [three_stations: never `panel[64] == 0`].\n"
         "- **Panels " << cabsignal::kPanelFollowHundreds << " to " << cabsignal::kPanelFollowUnits
      << "** are written in every frame and every mode, not only in follow mode. They\n"
         "  show the hundreds, tens and units of the distance to the follow point less its braking\n"
         "  distance; before any follow point (which starts at 0 m) that is the train's route position:\n"
         "  1, 0, 1 at 10101.5 m in cab signalling [three_stations: `mode == 6 and position > 10101.1 and position < 10101.9 and panel[101] == 1 and panel[102] == 0 and panel[103] == 1`].\n"
         "- **Panel " << cabsignal::kPanelAtoLamp
      << "** is steady whenever the ATO could drive (standby, cab signalling or follow mode,\n"
         "  reverser forward), whether the ATO is selected or not: it is lit from the first frame, with\n"
         "  panel " << cabsignal::kPanelAtoSelected
      << " dark [three_stations: `time < 0.1 and mode == 16 and panel[31] == 1 and panel[67] == 0`].\n"
         "- **Aspect 0** on panel " << cabsignal::kPanelSignal
      << " is a signal at danger as much as none reported, and it changes no mode:\n"
         "  a starting signal held at 0 leaves the train in cab signalling at its platform, with\n"
         "  the authority where it ends, until the signal clears [three_stations: `mode == 6 and panel[110] == 0 and speed == 0 and station == 2`]\n"
         "  [three_stations: never `mode == 5`].\n";

    o << "\n## Sound\n\n| Sound | Values | Meaning | Constant |\n|---:|---|---|---|\n";
    for (const Row& r : kSound)
        o << "| " << r.index << " | " << Cell(r.values) << " | " << Cell(r.meaning) << " | `" << r.name << "` |\n";
    o << "\nEvery sound is drawn as a strip: " << Names(kSoundDrawing.front().names) << ".\n";

    o << "\n## Windshield channels\n\n"
         "The windshield's channels are option slots, not constants. The library reads no\n"
         "configuration file: these defaults are written at every initialisation.\n\n"
         "| Slot | Option | Default | Kind | Meaning |\n|---:|---|---:|---|---|\n";
    for (const cabsignal::OptionRow& r : cabsignal::kOptions)
        o << "| " << static_cast<int>(r.id) << " | `" << r.name << "` | " << gOpts[r.id] << " | " << r.kind << " | "
          << Cell(r.meaning) << " |\n";

    o << "\nWith these defaults panel " << wiperPanel << " shows the wiper position, and panels " << dropBase
      << " to " << dropLast - 1 << " are the rain-drop cells (1 = a drop, 0 = clear); panel " << dropLast
      << ", under the wiper at its rest position, is only ever cleared. The cells run from position 0 ("
      << dropBase << ") to position 100 (" << dropLast << ").\n\n";

    std::vector<int> shared;
    for (int c = dropBase; c <= dropLast; ++c)
        if (PanelAt(c) != nullptr) shared.push_back(c);
    if (!shared.empty()) {
        o << "The drop cells share these panels with the protection and the ATO, which write them later\n"
             "in every frame, so their values are what the cab shows there:";
        for (size_t i = 0; i < shared.size(); ++i) o << (i == 0 ? " " : ", ") << shared[i];
        o << ". A drop placed in one of them never reaches the cab.\n";
    }

    o << "\n## Keys\n\n| Key code | Acts on |\n|---:|---|\n";
    for (const Row& r : kKeys) o << "| " << r.index << " | " << Cell(r.meaning) << " |\n";
    o << "\nEvery other key code has no effect. The wiper keys are option slots "
      << static_cast<int>(cabsignal::optWiperUpKey) << " and " << static_cast<int>(cabsignal::optWiperDownKey)
      << " (keys " << gOpts[cabsignal::optWiperUpKey] << " and " << gOpts[cabsignal::optWiperDownKey]
      << " by default); with the defaults those two keys also act in the protection.\n";

    o << "\n## Beacon types\n\n| Type | Reads | Meaning |\n|---:|---|---|\n";
    for (const Row& r : kBeacons) o << "| " << r.index << " | " << Cell(r.values) << " | " << Cell(r.meaning) << " |\n";
    o << "\nEvery other beacon type has no effect.\n";

    namespace route = cabsim::route;
    o << "\n## Route data for line builders\n\n"
         "What the protection and the ATO read from each field of a beacon. Positions are route\n"
         "positions in metres; a beacon's position is the train's position when it passes the beacon\n"
         "plus its `distance`. `cabsim lint` checks a line against all of this (docs/lint.md).\n\n"
         "| Type | data | distance | signal | Does nothing |\n|---:|---|---|---|---|\n";
    for (const route::BeaconFields& f : route::kBeaconFields)
        o << "| " << f.type << " | " << Cell(f.data) << " | " << Cell(f.distance) << " | " << Cell(f.signal) << " | "
          << Cell(f.nothing) << " |\n";
    o << "\nA new authority end more than " << route::kAuthorityMargin
      << " m beyond the old one chimes in mode 63 while the ATO is not driving, and one nearer\n"
         "does not [scenarios/authority_chime: `sound[1] == 1 and mode == 6 and permitted < 80 and position > 200150 and position < 200151`]\n"
         "[scenarios/authority_chime: never `sound[1] == 1 and position > 200151`]; the ATO's run\n"
         "silences it, as it does the protection's other chimes but the follow entry's\n"
         "[ato_stations: never `sound[1] == 1 and panel[201] > 0`] [follow: `sound[1] == 1 and mode == 8 and panel[201] > 0`].\n"
         "The ATO aims " << route::kStopShort
      << " m short of a stop position and ends its run at a standstill less than " << route::kStopTolerance
      << " m short of that point, or anywhere beyond it\n"
         "[three_stations: `station == 2 and speed == 0 and panel[201] == 0 and position > 11999.7 and position < 11999.9`].\n\n"
         "### Correction windows\n\n"
         "An authority end (type 1, or type 2 with data 0 or above 20) whose position lies strictly inside\n"
         "one of these windows is not taken where the beacon puts it: the authority ends at the window's\n"
         "fixed location instead. A position equal to a bound is outside. In follow mode, with the signal\n"
         "ahead not 0, a type-1 or type-2 authority beacon then also sets the follow stop point (aspect\n"
         "2, 3, 4) or the authority end (other aspects) at its own, uncorrected position.\n\n"
         "| Beacon position above (m) | and below (m) | Authority ends at (m) | Short by up to (m) |\n|---:|---:|---:|---:|\n";
    for (const route::FixedWindow& w : route::kCorrectionWindows)
        o << "| " << Fixed(w.above, 1) << " | " << Fixed(w.below, 1) << " | " << Fixed(w.fixed, 1) << " | "
          << Fixed(w.below - w.fixed, 1) << " |\n";
    o << "\n### Door indication\n\n"
         "Panel " << cabsignal::kPanelDirection << " shows " << route::kDoorsOpenShown << " while the doors are open and "
      << route::kDoorsClosedShown
      << " while they are closed whenever the train is\n"
         "strictly inside one of these stretches, standing or moving (the demo's train leaving Harbour\n"
         "shows 10 up to 99251 m [demo: `panel[22] == 10 and speed > 1 and position < 99251`]); everywhere\n"
         "else it shows 0, or the route direction (last digit of a type-1 beacon's data) under cab\n"
         "signalling with the signal ahead above 5, which also takes precedence inside them.\n\n"
         "| Train position above (m) | and below (m) |\n|---:|---:|\n";
    for (const route::DoorWindow& w : route::kDoorIndication) o << "| " << Fixed(w.above, 1) << " | " << Fixed(w.below, 1) << " |\n";
    o << "\n### Follow entries\n\n"
         "| Aspect or type-12 signal | Mode | Follow speed (km/h) | Braking distance (m) |\n|---:|---:|---:|---:|\n";
    for (const route::FollowSetting& f : route::kFollowEntries)
        o << "| " << f.aspect << " | " << f.mode << " | " << f.speed << " | " << Fixed(f.brakingDistance, 7) << " |\n";

    o << "\n## Regenerating this page <!-- clone only -->\n\n"
         "This page is generated by `docs/gen_channels.cpp` from the channel table in\n"
         "`plugin/channels.h`, the option table in `plugin/confload.h` and the route model in\n"
         "`sim/route/route_model.h`; do not edit it by hand.\n"
         "After changing either, rewrite it with\n\n"
         "    cmake --build build/native --target channels_doc\n\n"
         "and commit the result. The test `docs_channels_current` fails while the committed page\n"
         "and the table differ.\n";
    return o.str();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string page = Page();
    if (argc == 1) {
        std::cout << page;
        return 0;
    }
    if (argc != 3 || (std::strcmp(argv[1], "--write") != 0 && std::strcmp(argv[1], "--check") != 0)) {
        std::cerr << "usage: gen_channels [--write FILE | --check FILE]\n";
        return 2;
    }
    if (std::strcmp(argv[1], "--write") == 0) {
        std::ofstream out(argv[2], std::ios::binary);
        out << page;
        return out ? 0 : 1;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::ostringstream committed;
    committed << in.rdbuf();
    if (committed.str() == page) return 0;
    std::cerr << argv[2]
              << " differs from the channel table; regenerate it with\n"
                 "  cmake --build <build dir> --target channels_doc\n";
    return 1;
}
