// interface and start-up: what a host does first with a plug-in.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "sim/host/library.h"
#include "sim/host/plugin.h"
#include "sim/validate/checks.h"
#include "sim/validate/guard.h"
#include "sim/validate/session.h"

namespace cabsim::validate {

namespace {

constexpr const char* kExports[16] = {"Load",     "Dispose",  "GetPluginVersion", "SetVehicleSpec",
                                      "Initialize", "Elapse", "SetPower",         "SetBrake",
                                      "SetReverser", "KeyDown", "KeyUp",          "HornBlow",
                                      "DoorOpen",  "DoorClose", "SetSignal",      "SetBeaconData"};
constexpr int32_t kInterfaceVersion = 0x00020000;

Result Fail(std::string details) { return Result{Status::Failed, std::move(details)}; }

// A scripted host for the start sequences: guarded arrays, a clock, each call guarded.
class ScriptedHost {
public:
    explicit ScriptedHost(Plugin& p) : p_(p) {
        for (GuardedArray& a : arrays_)
            for (int32_t& v : a.raw) v = kGuardValue;
    }
    template <class F>
    void Call(const char* what, F&& f) {
        std::snprintf(text_, sizeof text_, "call %d %s at host time %" PRId32 " ms", ++calls_, what, st_.time);
        GuardEnter(text_);
        f();
        GuardLeave();
    }
    void Load() { Call("Load", [&] { p_.Load(); }); }
    void Dispose() { Call("Dispose", [&] { p_.Dispose(); }); }
    void Vehicle() {
        Call("SetVehicleSpec", [&] {
            p_.SetVehicleSpec(ATS_VEHICLESPEC{kBatteryVehicle.brake, kBatteryVehicle.power, {kBatteryVehicle.brake, 1, 1}});
        });
    }
    void Initialize(int32_t code) { Call("Initialize", [&] { p_.Initialize(code); }); }
    // Frames at 20 ms with the driver setting off: reverser forward, power 2 for a while.
    void Frames(int n) {
        Call("SetReverser", [&] { p_.SetReverser(1); });
        Call("SetPower", [&] { p_.SetPower(2); });
        for (int i = 0; i < n; ++i) {
            st_.time += 20;
            if (i == n / 2) Call("KeyDown", [&] { p_.KeyDown(3); });
            Call("Elapse", [&] { (void)p_.Elapse(st_, arrays_[0].data(), arrays_[1].data()); });
        }
        Call("SetPower", [&] { p_.SetPower(0); });
    }

private:
    Plugin& p_;
    GuardedArray arrays_[2];
    ATS_VEHICLESTATE st_{};
    int calls_ = 0;
    char text_[128] = {};
};

struct Sequence {
    const char* part;
    const char* what;
    void (*run)(ScriptedHost&);
};

constexpr Sequence kSequences[] = {
    {"vehicle-first", "vehicle record, then Initialize",
     [](ScriptedHost& h) {
         h.Load();
         h.Vehicle();
         h.Initialize(1);
         h.Frames(100);
         h.Dispose();
     }},
    {"initialize-first", "Initialize, then the vehicle record",
     [](ScriptedHost& h) {
         h.Load();
         h.Initialize(0);
         h.Vehicle();
         h.Frames(100);
         h.Dispose();
     }},
    {"initialize-mid-run", "Initialize in the middle of a run",
     [](ScriptedHost& h) {
         h.Load();
         h.Vehicle();
         h.Initialize(1);
         h.Frames(100);
         h.Initialize(2);
         h.Frames(100);
         h.Dispose();
     }},
    {"dispose-and-load", "Dispose, then Load again in the same process",
     [](ScriptedHost& h) {
         h.Load();
         h.Vehicle();
         h.Initialize(1);
         h.Frames(100);
         h.Dispose();
         h.Load();
         h.Initialize(1);
         h.Vehicle();
         h.Frames(100);
         h.Dispose();
     }},
};

}  // namespace

Result RunInterface(const Context& ctx) {
    Library lib;
    std::string error;
    if (!lib.Open(ctx.library, error)) return Fail(error);
    std::string missing;
    for (const char* name : kExports)
        if (lib.Find(name) == nullptr) missing += (missing.empty() ? "" : ", ") + std::string(name);
    if (!missing.empty()) return Fail("missing exports: " + missing + " (a host binds all sixteen by name)");

    Plugin p;
    if (!p.Open(ctx.library, error)) return Fail(error);
    GuardEnter("call 1 Load");
    p.Load();
    GuardEnter("call 2 GetPluginVersion");
    const int32_t version = p.GetPluginVersion();
    GuardLeave();
    char text[160];
    if (version != kInterfaceVersion) {
        std::snprintf(text, sizeof text, "GetPluginVersion returned 0x%08" PRIX32 "; this host interface is 0x%08" PRIX32,
                      static_cast<uint32_t>(version), static_cast<uint32_t>(kInterfaceVersion));
        return Fail(text);
    }
    std::snprintf(text, sizeof text, "all sixteen exports resolve by name; interface version 0x%08" PRIX32,
                  static_cast<uint32_t>(version));
    return Result{Status::Passed, text};
}

Result RunStartUp(const Context& ctx) {
    if (!ctx.part.empty()) {
        for (const Sequence& s : kSequences) {
            if (ctx.part != s.part) continue;
            Plugin p;
            std::string error;
            if (!p.Open(ctx.library, error)) return Unbound(error);
            ScriptedHost h(p);
            s.run(h);
            return Result{};
        }
        return Fail("no start sequence " + ctx.part);
    }
    std::string failed, passed;
    for (const Sequence& s : kSequences) {
        const Result r = ctx.RunPart("start-up", s.part);
        if (r.status == Status::Skipped) return r;
        if (r.status == Status::Passed) {
            passed += (passed.empty() ? "" : "; ") + std::string(s.what);
        } else {
            failed += (failed.empty() ? "" : "; ") + std::string(s.what) + ": " + r.details;
        }
    }
    if (!failed.empty()) return Fail(failed);
    return Result{Status::Passed, "completed: " + passed};
}

}  // namespace cabsim::validate
