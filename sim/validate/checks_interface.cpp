// interface and start-up: what a host does first with a plug-in.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/host/library.h"
#include "sim/host/plugin.h"
#include "sim/validate/checks.h"
#include "sim/host/guard.h"
#include "sim/session/session.h"
#include "sim/validate/stack_x86.h"

namespace cabsim::validate {

namespace {

using cabsignal::kExportCount;
using cabsignal::kExportNames;
using cabsignal::kPluginVersion;

Result Fail(std::string details) { return Result{Status::Failed, std::move(details)}; }

#if defined(_WIN32)
// Windows DLLs: the host may bind by ordinal, so 1 to 16 must be the sixteen in their order.
std::string OrdinalProblems(const Library& lib) {
    // Gathers every mismatch into one text, separated by "; ", so a single run shows them all; an
    // empty text means the ordinals are right.
    std::string problems;
    auto add = [&](const std::string& p) { problems += (problems.empty() ? "" : "; ") + p; };
    for (const cabsignal::ExportName& e : kExportNames) {
        void* byOrdinal = lib.FindOrdinal(e.ordinal);
        if (byOrdinal == nullptr)
            add("no export with ordinal " + std::to_string(e.ordinal) + " (" + e.name + ")");
        else if (byOrdinal != lib.Find(e.name))
            add("ordinal " + std::to_string(e.ordinal) + " is not " + e.name);
    }
    // The ordinal after the last must be free: with sixteen exports, 17.
    if (lib.FindOrdinal(kExportCount + 1) != nullptr) add("an export beyond ordinal " + std::to_string(kExportCount));
    return problems;
}
#endif

// 32-bit x86: every export called with the exact argument bytes the host pushes must return
// with ESP where the host's convention (the callee removes its arguments) leaves it, and with
// the callee-saved registers kept.
std::string StackProblems(const Library& lib) {
    std::string problems;
    // Ordinals count from 1 and kExportNames from 0, so ordinal 6 reads entry 5 and the table must
    // stay in ordinal order. RunInterface has already checked that every name resolves, so Find
    // has an address to give.
    auto call = [&](int ordinal, const void* args, uint32_t bytes, uint32_t misalign = 0) {
        const char* name = kExportNames[ordinal - 1].name;
        const PushedCall r = CallPushed(lib.Find(name), args, bytes, misalign);
        char text[200];
        // The bytes removed are bytes + espDelta: a function that takes 4 bytes and leaves them
        // all on the stack gives -4, reported as 0 of 4. The registers are judged only when ESP is
        // right.
        if (r.espDelta != 0) {
            std::snprintf(text, sizeof text,
                          "%s leaves ESP %d bytes off: it removed %d of its %u argument bytes, where the host's "
                          "__stdcall convention has the callee remove them all",
                          name, static_cast<int>(r.espDelta), static_cast<int>(bytes) + static_cast<int>(r.espDelta),
                          bytes);
            problems += (problems.empty() ? "" : "; ") + std::string(text);
        } else if (!r.calleeSavedKept) {
            problems += (problems.empty() ? "" : "; ") + std::string(name) + " does not keep ESI, EDI and EBX";
        }
        return r;
    };
    // Gives the calls without arguments a valid address to pass, and serves as a zero argument
    // where four bytes are pushed.
    const uint32_t none = 0;
    call(1, &none, 0);
    call(3, &none, 0);
    const ATS_VEHICLESPEC vehicle{kBatteryVehicle.brake, kBatteryVehicle.power, {kBatteryVehicle.brake, 1, 1}};
    call(4, &vehicle, sizeof vehicle);
    const int32_t code = 1;
    call(5, &code, 4);
    call(9, &code, 4);
    GuardedArray panel{}, sound{};
    // Shifts of 0, 4, 8 and 12 bytes cover the four-byte positions within 16, so code that relies
    // on one particular stack alignment meets the others too. The time below runs 20, 100, 180,
    // 260 ms, so the clock moves forward.
    for (uint32_t misalign = 0; misalign < 16; misalign += 4) {
        HandleOutput out{};
        ATS_VEHICLESTATE state{};
        state.time = static_cast<int32_t>(20 * (misalign + 1));
        HandleOutput* result = &out;
        int32_t* panelAddress = panel.data();
        int32_t* soundAddress = sound.data();
        // the hidden result address, the 40-byte state, panel, sound: 52 bytes in push order
        unsigned char elapse[52];
        // These offsets hold for four-byte pointers only; with wider ones the copies would cut the
        // addresses. RunInterface therefore asks StackCheckAvailable first.
        std::memcpy(elapse, &result, 4);
        std::memcpy(elapse + 4, &state, 40);
        std::memcpy(elapse + 44, &panelAddress, 4);
        std::memcpy(elapse + 48, &soundAddress, 4);
        const PushedCall r = call(6, elapse, sizeof elapse, misalign);
        // The caller passes the address for the returned struct and expects it back in EAX. The
        // search for "Elapse" keeps the four rounds from repeating the message, and also drops it
        // when a stack problem has already named Elapse.
        if (r.eax != static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&out)) && problems.find("Elapse") == std::string::npos)
            problems += (problems.empty() ? "" : "; ") + std::string("Elapse does not return the hidden result address");
    }
    const int32_t key = 99;  // a key code, a notch and an aspect nothing should act on
    // Ordinals 10 and 11 get 99, the other four get zero. The cast gives both branches of the
    // conditional a common pointer type.
    for (int ordinal : {7, 8, 10, 11, 12, 15}) call(ordinal, ordinal == 10 || ordinal == 11 ? static_cast<const void*>(&key) : &none, 4);
    call(13, &none, 0);
    call(14, &none, 0);
    const ATS_BEACONDATA beacon{99, 0, 0.0f, 0};
    call(16, &beacon, sizeof beacon);
    call(2, &none, 0);
    return problems;
}

// A scripted host for the start sequences: guarded arrays, a clock, each call guarded.
class ScriptedHost {
public:
    explicit ScriptedHost(Plugin& p) : p_(p) {
        for (GuardedArray& a : arrays_)
            for (int32_t& v : a.raw) v = kHostGuardValue;
    }
    template <class F>
    void Call(const char* what, F&& f) {
        // The text is built before the call, because nothing can be added once the library hangs
        // or crashes. In the vehicle-first sequence the first frame reads "call 6 Elapse at host
        // time 20 ms".
        std::snprintf(text_, sizeof text_, "call %d %s at host time %" PRId32 " ms", ++calls_, what, st_.time);
        Guard::Enter(text_);
        f();
        Guard::Leave();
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
        // The clock advances before each Elapse and carries over between calls of Frames: 100
        // frames end at 2000 ms, the next 100 at 4000. The key goes down once, halfway: with n =
        // 100 in the frame where i is 50, at 1020 ms in a first run.
        for (int i = 0; i < n; ++i) {
            st_.time += 20;
            if (i == n / 2) Call("KeyDown", [&] { p_.KeyDown(3); });
            Call("Elapse", [&] { (void)p_.Elapse(st_, arrays_[0].data(), arrays_[1].data()); });
        }
        Call("SetPower", [&] { p_.SetPower(0); });
    }

private:
    // Held by reference, so the Plugin must outlive the host; RunStartUp declares it first for
    // that.
    Plugin& p_;
    GuardedArray arrays_[2];
    ATS_VEHICLESTATE st_{};
    int calls_ = 0;
    char text_[128] = {};
};

// The part name travels as --part and becomes part of the result file's name, so it must be unique
// and fit for a file name; the other text is for messages.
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
         // The clock is not reset here: the second Initialize comes at 2000 ms, with another code
         // than the first.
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
         // The Plugin stays open across Dispose, so this Load meets whatever state the library
         // kept in the process. The second half also swaps the order, with Initialize before the
         // vehicle record.
         h.Load();
         h.Initialize(1);
         h.Vehicle();
         h.Frames(100);
         h.Dispose();
     }},
};

}  // namespace

// Goes from binding to calling, and each stage returns on failure because the next relies on it:
// calling an export makes sense only once all the names resolve.
Result RunInterface(const Context& ctx) {
    Library lib;
    std::string error;
    if (!lib.Open(ctx.library, error)) return Fail(error);
    std::string missing;
    for (const cabsignal::ExportName& e : kExportNames)
        if (lib.Find(e.name) == nullptr) missing += (missing.empty() ? "" : ", ") + std::string(e.name);
    if (!missing.empty()) return Fail("missing exports: " + missing + " (a host binds all sixteen by name)");
#if defined(_WIN32)
    const std::string ordinals = OrdinalProblems(lib);
    if (!ordinals.empty()) return Fail(ordinals);
#endif
    if (StackCheckAvailable()) {
        // One Enter covers all the calls in StackProblems, so a fault there is reported with this
        // text and not with the export's name.
        Guard::Enter("the stack check: each export called with the argument bytes the host pushes");
        const std::string stack = StackProblems(lib);
        Guard::Leave();
        if (!stack.empty()) return Fail(stack);
    }

    Plugin p;
    if (!p.Open(ctx.library, error)) return Fail(error);
    Guard::Enter("call 1 Load");
    p.Load();
    Guard::Leave();
    Guard::Enter("call 2 GetPluginVersion");
    const int32_t version = p.GetPluginVersion();
    Guard::Leave();
    char text[160];
    if (version != kPluginVersion) {
        // The casts match the unsigned format, so a negative version prints as eight hex digits:
        // -1 as 0xFFFFFFFF.
        std::snprintf(text, sizeof text, "GetPluginVersion returned 0x%08" PRIX32 "; this host interface is 0x%08" PRIX32,
                      static_cast<uint32_t>(version), static_cast<uint32_t>(kPluginVersion));
        return Fail(text);
    }
    std::snprintf(text, sizeof text, "all sixteen exports resolve by name%s%s; interface version 0x%08" PRIX32,
#if defined(_WIN32)
                  " and by ordinal 1 to 16",
#else
                  "",
#endif
                  StackCheckAvailable() ? "; each removes exactly its argument bytes" : "",
                  static_cast<uint32_t>(version));
    return Result{Status::Passed, text};
}

// Plays two roles. Without a part it is the parent and starts one process per sequence; with a
// part it is that process and runs the one sequence named. Reaching the end is the pass, hence the
// empty Result.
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
        // A sequence is skipped when the library cannot be bound, which would hold for the others
        // as well, so the first skip ends the check.
        if (r.status == Status::Skipped) return r;
        if (r.status == Status::Passed) {
            passed += (passed.empty() ? "" : "; ") + std::string(s.what);
        } else {
            // Crashed lands here as well and becomes part of a Failed result, with the guard's
            // words after the sequence's name. The loop goes on, so one broken sequence does not
            // hide another.
            failed += (failed.empty() ? "" : "; ") + std::string(s.what) + ": " + r.details;
        }
    }
    if (!failed.empty()) return Fail(failed);
    return Result{Status::Passed, "completed: " + passed};
}

}  // namespace cabsim::validate
