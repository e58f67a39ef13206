// A small Windows host for cabsignal.dll: it loads the DLL as a simulator does, binds the sixteen
// entry points by name and by ordinal, and drives a few frames through them. On 32-bit x86 every
// entry point is also called from an assembly thunk that pushes the exact argument bytes itself,
// so the test sees how many bytes the callee really removes rather than what the compiler
// believes about the prototype.
//
// Its export list, pointer types and thunk are written out here rather than taken from the
// interface table in plugin/interface.h: this host is the independent proof that the DLL built
// from that table is what a Windows host expects.
//
// usage: host <dll> [exports|stack|frames]...   (no group: all of them)
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "plugin/records.h"

namespace {

int failures = 0;

void Fail(const char* what) {
    ++failures;
    std::printf("FAIL: %s\n", what);
}

template <typename A, typename B>
void ExpectEq(const A& actual, const B& expected, const char* what) {
    if (actual == expected) return;
    ++failures;
    std::printf("FAIL: %s: got %lld, want %lld\n", what, static_cast<long long>(actual),
                static_cast<long long>(expected));
}

using VoidFn = void(__stdcall*)();
using VersionFn = int32_t(__stdcall*)();
using SpecFn = void(__stdcall*)(ATS_VEHICLESPEC);
using IntFn = void(__stdcall*)(int32_t);
using ElapseFn = HandleOutput(__stdcall*)(ATS_VEHICLESTATE, int32_t*, int32_t*);
using BeaconFn = void(__stdcall*)(ATS_BEACONDATA);

// The host's export table, in ordinal order, with the argument bytes each entry point removes.
struct ExportRow {
    const char* name;
    unsigned bytes;
};
constexpr ExportRow kExports[16] = {
    {"Load", 0},         {"Dispose", 0},    {"GetPluginVersion", 0}, {"SetVehicleSpec", 20},
    {"Initialize", 4},   {"Elapse", 52},    {"SetPower", 4},         {"SetBrake", 4},
    {"SetReverser", 4},  {"KeyDown", 4},    {"KeyUp", 4},            {"HornBlow", 4},
    {"DoorOpen", 0},     {"DoorClose", 0},  {"SetSignal", 4},        {"SetBeaconData", 16},
};

struct Plugin {
    HMODULE module = nullptr;
    FARPROC byName[16] = {};

    VoidFn Load = nullptr;
    VoidFn Dispose = nullptr;
    VersionFn GetPluginVersion = nullptr;
    SpecFn SetVehicleSpec = nullptr;
    IntFn Initialize = nullptr;
    ElapseFn Elapse = nullptr;
    IntFn SetPower = nullptr;
    IntFn SetBrake = nullptr;
    IntFn SetReverser = nullptr;
    IntFn KeyDown = nullptr;
    IntFn KeyUp = nullptr;
    IntFn HornBlow = nullptr;
    VoidFn DoorOpen = nullptr;
    VoidFn DoorClose = nullptr;
    IntFn SetSignal = nullptr;
    BeaconFn SetBeaconData = nullptr;

    template <typename F>
    void Bind(F& fn, int ordinal) {
        fn = reinterpret_cast<F>(reinterpret_cast<void*>(byName[ordinal - 1]));
    }

    bool Open(const char* path) {
        module = LoadLibraryA(path);
        if (module == nullptr) {
            std::printf("FAIL: LoadLibrary(%s): error %lu\n", path, GetLastError());
            ++failures;
            return false;
        }
        bool complete = true;
        for (int i = 0; i < 16; ++i) {
            byName[i] = GetProcAddress(module, kExports[i].name);
            if (byName[i] == nullptr) {
                std::printf("FAIL: export %s not found by name\n", kExports[i].name);
                ++failures;
                complete = false;
            }
        }
        if (!complete) return false;
        Bind(Load, 1);
        Bind(Dispose, 2);
        Bind(GetPluginVersion, 3);
        Bind(SetVehicleSpec, 4);
        Bind(Initialize, 5);
        Bind(Elapse, 6);
        Bind(SetPower, 7);
        Bind(SetBrake, 8);
        Bind(SetReverser, 9);
        Bind(KeyDown, 10);
        Bind(KeyUp, 11);
        Bind(HornBlow, 12);
        Bind(DoorOpen, 13);
        Bind(DoorClose, 14);
        Bind(SetSignal, 15);
        Bind(SetBeaconData, 16);
        return true;
    }
    ~Plugin() {
        if (module != nullptr) FreeLibrary(module);
    }
};

// 256 host entries with guard entries on both sides, to catch any write outside the array.
constexpr int kGuard = 16;
constexpr int32_t kGuardValue = 0x5A5A5A5A;
struct GuardedArray {
    int32_t raw[kGuard + 256 + kGuard];
    explicit GuardedArray(int32_t fill) {
        for (int32_t& v : raw) v = kGuardValue;
        for (int i = 0; i < 256; ++i) raw[kGuard + i] = fill;
    }
    int32_t* data() { return raw + kGuard; }
    int32_t& operator[](int i) { return raw[kGuard + i]; }
    bool GuardsIntact() const {
        for (int i = 0; i < kGuard; ++i)
            if (raw[i] != kGuardValue || raw[kGuard + 256 + i] != kGuardValue) return false;
        return true;
    }
};

// Every export resolves by name and by its ordinal to the same address.
void CheckExports(Plugin& p) {
    for (int i = 0; i < 16; ++i) {
        FARPROC byOrdinal = GetProcAddress(p.module, MAKEINTRESOURCEA(i + 1));
        if (byOrdinal == nullptr) {
            std::printf("FAIL: ordinal %d (%s) not exported\n", i + 1, kExports[i].name);
            ++failures;
        } else if (byOrdinal != p.byName[i]) {
            std::printf("FAIL: ordinal %d is not %s\n", i + 1, kExports[i].name);
            ++failures;
        }
    }
    // Decorated names must not be what the host finds.
    if (GetProcAddress(p.module, "_Elapse@48") != nullptr || GetProcAddress(p.module, "Elapse@48") != nullptr)
        Fail("a decorated Elapse is exported");
    if (GetProcAddress(p.module, MAKEINTRESOURCEA(17)) != nullptr) Fail("an export beyond ordinal 16");
}

#if defined(__i386__)

// What the callee left behind: its EAX, how far ESP ended up from where it was before the
// arguments were pushed, and the callee-saved registers it must return unchanged.
struct CallRecord {
    uint32_t eax;
    int32_t espDelta;
    uint32_t esi;
    uint32_t edi;
    uint32_t ebx;
};

constexpr uint32_t kEsiMark = 0x51515151u;
constexpr uint32_t kEdiMark = 0xD1D1D1D1u;
constexpr uint32_t kEbxMark = 0xB0B0B0B0u;

extern "C" void __cdecl CallPushed(const void* fn, const void* args, uint32_t bytes, uint32_t misalign,
                                   CallRecord* record);

// cdecl itself: fn, args, bytes, misalign, record at 8..24(%ebp); -16(%ebp) keeps the pre-push ESP. The stack is put on a 16-byte
// boundary minus `misalign` (hosts give no alignment guarantee), the argument block is copied
// below it exactly as right-to-left pushes would lay it out, and the callee is called with
// marked callee-saved registers. ESP after the return must be back at the pre-push value.
asm(R"(
    .text
    .globl _CallPushed
_CallPushed:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    subl  $4, %esp
    andl  $-16, %esp
    subl  20(%ebp), %esp
    movl  %esp, %ebx
    movl  %ebx, -16(%ebp)
    movl  16(%ebp), %ecx
    subl  %ecx, %esp
    movl  %esp, %edi
    movl  12(%ebp), %esi
    cld
    rep movsb
    movl  8(%ebp), %eax
    movl  $0x51515151, %esi
    movl  $0xD1D1D1D1, %edi
    movl  $0xB0B0B0B0, %ebx
    call  *%eax
    movl  24(%ebp), %ecx
    movl  %eax, 0(%ecx)
    movl  %esp, %eax
    subl  -16(%ebp), %eax
    movl  %eax, 4(%ecx)
    movl  %esi, 8(%ecx)
    movl  %edi, 12(%ecx)
    movl  %ebx, 16(%ecx)
    leal  -12(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");

CallRecord Call(const Plugin& p, int ordinal, const void* args, uint32_t bytes, uint32_t misalign = 0) {
    CallRecord r{};
    CallPushed(reinterpret_cast<const void*>(p.byName[ordinal - 1]), args, bytes, misalign, &r);
    char what[96];
    std::snprintf(what, sizeof what, "%s: ESP after return minus ESP before the pushes (misalign %u)",
                  kExports[ordinal - 1].name, misalign);
    ExpectEq(r.espDelta, 0, what);
    if (r.esi != kEsiMark || r.edi != kEdiMark || r.ebx != kEbxMark) {
        std::snprintf(what, sizeof what, "%s clobbered a callee-saved register", kExports[ordinal - 1].name);
        Fail(what);
    }
    return r;
}

// Each entry point removes exactly its argument bytes, Elapse included with its hidden result
// address, at every stack alignment a host may call it with.
void CheckStack(Plugin& p) {
    const uint32_t none = 0;
    Call(p, 1, &none, 0);
    CallRecord version = Call(p, 3, &none, 0);
    ExpectEq(version.eax, 0x00020000u, "GetPluginVersion through the thunk");

    const ATS_VEHICLESPEC vehicleSpec{8, 5, {0, 0, 0}};
    Call(p, 4, &vehicleSpec, sizeof vehicleSpec);
    const int32_t code = 0;
    Call(p, 5, &code, 4);
    const int32_t reverser = 1;
    Call(p, 9, &reverser, 4);

    GuardedArray panel(0x11111111);
    GuardedArray sound(0x22222222);
    for (uint32_t misalign = 0; misalign < 16; misalign += 4) {
        HandleOutput out{-7, -7, -7, -7};
        ATS_VEHICLESTATE state{};
        state.time = static_cast<int32_t>(1000 + 20 * misalign);
        HandleOutput* result = &out;
        int32_t* panelAddress = panel.data();
        int32_t* soundAddress = sound.data();
        // hidden result address, the 40-byte state, panel, sound: 52 bytes in push order
        unsigned char elapse[52];
        std::memcpy(elapse, &result, 4);
        std::memcpy(elapse + 4, &state, 40);
        std::memcpy(elapse + 44, &panelAddress, 4);
        std::memcpy(elapse + 48, &soundAddress, 4);
        CallRecord r = Call(p, 6, elapse, sizeof elapse, misalign);
        ExpectEq(r.eax, reinterpret_cast<uintptr_t>(&out), "Elapse returns the hidden result address");
        ExpectEq(out.reverser, 1, "Elapse result through the hidden address: reverser");
        ExpectEq(out.constantSpeed, 0, "Elapse result through the hidden address: constantSpeed");
    }
    if (!panel.GuardsIntact() || !sound.GuardsIntact()) Fail("a write landed outside the host's arrays");

    for (int ordinal : {7, 8, 10, 11, 12, 15}) {
        const int32_t arg = ordinal == 10 || ordinal == 11 ? 99 : 0;  // a key code nothing acts on
        Call(p, ordinal, &arg, 4);
    }
    Call(p, 13, &none, 0);
    Call(p, 14, &none, 0);
    const ATS_BEACONDATA beacon{99, 0, 0.0f, 0};  // a type nothing acts on
    Call(p, 16, &beacon, sizeof beacon);
    Call(p, 2, &none, 0);
}

#else

void CheckStack(Plugin&) { std::printf("stack: only meaningful for the 32-bit calling convention\n"); }

#endif

// A few frames through the typed pointers: version, hand-over, reverser, a start-up indicator test.
void CheckFrames(Plugin& p) {
    ExpectEq(p.GetPluginVersion(), 0x00020000, "version before Load");
    p.Load();
    p.SetVehicleSpec(ATS_VEHICLESPEC{8, 5, {0, 0, 0}});
    p.Initialize(0);
    p.SetReverser(-1);
    p.SetBrake(2);

    GuardedArray panel(0x11111111);
    GuardedArray sound(0x22222222);
    ATS_VEHICLESTATE state{};
    state.location = 100000.0;
    state.time = 10000;
    HandleOutput out = p.Elapse(state, panel.data(), sound.data());
    ExpectEq(out.reverser, -1, "reverser passed through");
    ExpectEq(out.constantSpeed, 0, "constantSpeed");
    ExpectEq(out.brake, 2, "driver's brake passed through in standby");
    int untouched = 0;
    for (int i = 0; i < 256; ++i) untouched += (panel[i] == 0x11111111) + (sound[i] == 0x22222222);
    ExpectEq(untouched, 0, "entries not handed over in the first frame");
    ExpectEq(sound[200], -10000, "an unused sound entry after the hand-over");
    ExpectEq(panel[21], 16, "mode indication in standby");

    // Keys 5 and 6 held for a second at standstill, then released: the indicator test holds the
    // train with brake 9 and shows 888.
    p.KeyDown(5);
    p.KeyDown(6);
    for (int t = 0; t < 50; ++t) {
        state.time += 20;
        out = p.Elapse(state, panel.data(), sound.data());
    }
    p.KeyUp(5);
    p.KeyUp(6);
    state.time += 20;
    out = p.Elapse(state, panel.data(), sound.data());
    ExpectEq(out.brake, 9, "brake during the indicator test");
    ExpectEq(panel[21], 4, "mode indication during the indicator test");
    ExpectEq(panel[12] * 100 + panel[13] * 10 + panel[14], 888, "target speed digits during the indicator test");
    ExpectEq(panel[23], 1, "test lamp during the indicator test");
    ExpectEq(out.reverser, -1, "reverser still passed through");

    // A new buffer address gets the plug-in's arrays again; the old buffer is left alone.
    GuardedArray panel2(0x33333333);
    state.time += 20;
    int32_t before = panel[21];
    out = p.Elapse(state, panel2.data(), sound.data());
    ExpectEq(panel2[21], 4, "mode indication in a moved panel array");
    ExpectEq(panel2[100], 0, "an unused panel entry after a second hand-over");
    ExpectEq(panel[21], before, "the old panel array is not written after the move");
    p.HornBlow(1);
    ExpectEq(p.GetPluginVersion(), 0x00020000, "version after frames");
    p.Dispose();

    if (!panel.GuardsIntact() || !sound.GuardsIntact() || !panel2.GuardsIntact())
        Fail("a write landed outside the host's arrays");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: %s <dll> [exports|stack|frames]...\n", argv[0]);
        return 2;
    }
    Plugin plugin;
    if (!plugin.Open(argv[1])) return 1;
    const bool all = argc == 2;
    for (int i = 2; i < argc || all; ++i) {
        const char* group = all ? nullptr : argv[i];
        auto wanted = [&](const char* name) { return all || std::strcmp(group, name) == 0; };
        if (wanted("exports")) CheckExports(plugin);
        if (wanted("stack")) CheckStack(plugin);
        if (wanted("frames")) CheckFrames(plugin);
        if (all) break;
    }
    std::printf("%s: %d failure(s)\n", argv[0], failures);
    return failures == 0 ? 0 : 1;
}
