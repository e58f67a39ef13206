// Fixed sessions for counting instructions per frame under callgrind (scripts/callgrind).
// Each measured frame goes through one of the measure_* functions below, so that
// `--toggle-collect=measure_*` collects exactly the frames of interest and callgrind_annotate
// gives each kind of frame its own inclusive count. The number of frames each function ran is
// printed as "frames <function> <count>".
//
//   frame_cost ato       10 minutes of ATO service with wiper and heavy rain
//   frame_cost mixed     60 minutes of mixed use
//   frame_cost worst     the wiper's catch-up: frames 500 ms apart, wiper continuous, rain
//   frame_cost tenhours  10 hours of mixed use; the first and the last tenth measured apart
#include <cstdio>
#include <cstring>

#include "bench/scripts.h"

// Under callgrind each catch-up frame is dumped on its own, so that the script can give the
// costliest single frame as well as the mean. Outside valgrind the request does nothing.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define DUMP_FRAME() CALLGRIND_DUMP_STATS_AT("frame")
#else
#define DUMP_FRAME() ((void)0)
#endif

using cabsignal::bench::ElapseFn;
using cabsignal::bench::Session;

// One per kind of frame; noipa keeps each a distinct function that callgrind can toggle on.
#define MEASURE(name)                                                                                 \
    extern "C" [[gnu::noipa]] HandleOutput name(const ATS_VEHICLESTATE& st, int32_t* p, int32_t* s) { \
        return cabsignal::Elapse(st, p, s);                                                           \
    }
MEASURE(measure_ato_cruise)
MEASURE(measure_ato_other)
MEASURE(measure_mixed)
MEASURE(measure_catch_up)
MEASURE(measure_first_tenth)
MEASURE(measure_last_tenth)
#undef MEASURE

namespace {

// Frames are counted outside the measured functions, so the counts cost them nothing.
struct Measured {
    ElapseFn fn;
    const char* name;
    unsigned long frames;
};
Measured measured[] = {
    {&measure_ato_cruise, "measure_ato_cruise", 0}, {&measure_ato_other, "measure_ato_other", 0},
    {&measure_mixed, "measure_mixed", 0},           {&measure_catch_up, "measure_catch_up", 0},
    {&measure_first_tenth, "measure_first_tenth", 0}, {&measure_last_tenth, "measure_last_tenth", 0},
};

void Frame(Session& s, int32_t gap, ElapseFn e) {
    for (Measured& m : measured)
        if (m.fn == e) ++m.frames;
    s.Frame(gap, e);
}

}  // namespace

namespace {

bool Ato(Session& s) {
    s.Boot();
    s.Rain(100);
    s.WiperTo(2);
    cabsignal::bench::AtoService service(s);
    service.Begin(80);
    unsigned long cruise = 0;
    int stations = 0;
    for (int i = 0; i < 10 * 60 * 50; ++i) {
        service.Act();
        const bool wasDriving = s.AtoDriving();
        const bool c = service.Cruising() && s.st.speed > 20.0f;
        cruise += c;
        Frame(s, 20, c ? &measure_ato_cruise : &measure_ato_other);
        stations += wasDriving && cabsignal::ato.atorun == 0;  // stopped at the platform
    }
    std::fprintf(stderr, "ato: %lu cruising frames, %d stations, at %.0f m\n", cruise, stations, s.st.location);
    // A count is only worth its session: the ATO must really run from station to station.
    return cruise >= 10000 && stations >= 4;
}

bool Mixed(Session& s, long minutes, bool tenths) {
    s.Boot();
    cabsignal::bench::MixedSession session(s, 20261221u);
    session.Begin();
    const int32_t start = s.st.time;
    const int64_t total = minutes * 60000;
    long frames = 0, driving = 0, interventions = 0;
    int64_t hour = 0;
    for (;;) {
        if (tenths && (static_cast<int64_t>(s.st.time) - start) / 3600000 != hour) {
            hour = (static_cast<int64_t>(s.st.time) - start) / 3600000;
            session.Reseed(20261221u);  // every hour alike: the first and last tenth compare
        }
        const int32_t gap = session.Act();
        const int64_t at = static_cast<int64_t>(s.st.time) - start + gap;
        if (at > total) break;
        ElapseFn e = &measure_mixed;
        if (tenths) e = at <= total / 10 ? &measure_first_tenth : (at > total - total / 10 ? &measure_last_tenth : &cabsignal::Elapse);
        Frame(s, gap, e);
        ++frames;
        driving += s.AtoDriving();
        interventions += cabsignal::IsInterventionMode(cabsignal::prot.trainmode);
    }
    std::fprintf(stderr, "mixed: %ld frames, %ld under ATO, %ld in interventions, at %.0f m\n", frames, driving,
                 interventions, s.st.location);
    return driving > frames / 5 && interventions > 0 && driving < frames;
}

bool Worst(Session& s) {
    s.Boot();
    s.Rain(100);
    s.WiperTo(2);
    cabsignal::bench::AtoService service(s);
    service.Begin(80);
    for (int i = 0; i < 3000; ++i) {  // into the cruise
        service.Act();
        s.Frame(20);
    }
    for (int i = 0; i < 200; ++i) {
        service.Act();
        Frame(s, 500, &measure_catch_up);
        DUMP_FRAME();
    }
    std::fprintf(stderr, "worst: atorun %d, wiper mode %d\n", cabsignal::ato.atorun, cabsignal::shield.wiperMode);
    return s.AtoDriving() && cabsignal::shield.wiperMode == 2;
}

}  // namespace

int main(int argc, char** argv) {
    static Session s;
    const char* what = argc > 1 ? argv[1] : "ato";
    bool realistic = false;
    if (std::strcmp(what, "ato") == 0) realistic = Ato(s);
    else if (std::strcmp(what, "mixed") == 0) realistic = Mixed(s, 60, false);
    else if (std::strcmp(what, "worst") == 0) realistic = Worst(s);
    else if (std::strcmp(what, "tenhours") == 0) realistic = Mixed(s, 600, true);
    else {
        std::fprintf(stderr, "usage: frame_cost ato|mixed|worst|tenhours\n");
        return 2;
    }
    for (const Measured& m : measured)
        if (m.frames > 0) std::printf("frames %s %lu\n", m.name, m.frames);
    if (!realistic) std::fprintf(stderr, "%s: the session did not drive as scripted\n", what);
    return realistic ? 0 : 1;
}
