#include "windshield/windshield.h"

#include "plugin/atsplugin.h"
#include "plugin/confload.h"

namespace cabsignal {

Windshield shield;

namespace {

// A frame after a long gap makes up at most this many wiper steps; the firing after them
// consumes one more period without a step, so a stalled host cannot make one frame expensive.
constexpr int kMaxWiperStepsPerFrame = 20;

constexpr int32_t kWiperOff = 0;
constexpr int32_t kWiperIntermittent = 1;
constexpr int32_t kWiperContinuous = 2;

constexpr int32_t kWiperEnd = 100;  // the far end of the stroke; the other end is 0

// Option values can be anything a test writes, so index arithmetic on them wraps instead of
// overflowing.
int32_t WrapAdd(int32_t a, int32_t b) noexcept {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t WrapSub(int32_t a, int32_t b) noexcept {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Index of a drop within the pool, or -1 for a cell that owns none.
int32_t DropOf(int32_t cell, int32_t base, int32_t count) noexcept {
    const int32_t k = WrapSub(cell, base);
    return (k >= 0 && k < count) ? k : -1;
}

// The drop in `cell` goes back to the free part when it is shown: it trades places with the
// first shown drop, and the free part grows by one.
void ReturnDrop(int32_t cell, int32_t base, int32_t count) noexcept {
    const int32_t k = DropOf(cell, base, count);
    if (k < 0) return;
    const int32_t p = shield.dropListPos[k];
    const int32_t first = shield.unusedDrops;
    if (p < first || p >= count) return;  // free drops are never moved by a wipe
    const int32_t s = shield.dropList[first];
    const int32_t ks = DropOf(s, base, count);
    if (ks < 0) return;
    shield.dropList[p] = s;
    shield.dropList[first] = cell;
    shield.dropListPos[ks] = p;
    shield.dropListPos[k] = first;
    shield.unusedDrops = first + 1;
}

// One rain-drop tick: picks a free drop, leaving out the most recently wiped ones once
// enough are free, and shows it if its cell is clear.
void PlaceDrop(int32_t base, int32_t count) noexcept {
    const int32_t unused = shield.unusedDrops;
    if (unused <= 0) return;
    const int32_t r = WindshieldRand();
    const int32_t m = TruncToInt(0.8 * static_cast<double>(unused) + 1.0);
    const int32_t i = r % m;
    const int32_t d = shield.dropList[i];
    if (PanelAt(d) != 0) return;
    const int32_t last = unused - 1;
    const int32_t other = shield.dropList[last];
    const int32_t kd = DropOf(d, base, count);
    const int32_t ko = DropOf(other, base, count);
    if (kd < 0 || ko < 0) return;
    SetPanelAt(d, 1);
    shield.dropList[last] = d;
    shield.dropList[i] = other;
    shield.dropListPos[kd] = last;
    shield.dropListPos[ko] = i;
    shield.unusedDrops = last;
}

}  // namespace

int32_t WindshieldRand() noexcept {
    shield.randSeed = shield.randSeed * 214013u + 2531011u;
    return static_cast<int32_t>((shield.randSeed >> 16) & 0x7fffu);
}

void InitWindshield() noexcept {
    shield.wiper = kTimerUnstarted;
    shield.holdWiper = kTimerIdle;
    shield.wiperPosition = gOpts[optWiperRestPosition];
    shield.wiperDirection = 0;
    shield.wiperMode = kWiperOff;
    shield.rain = 0;
    shield.dropTimer = kTimerUnstarted;
    shield.dropInterval = 0;

    int32_t& count = gOpts[optDropCount];
    if (count < 0) count = 0;
    if (count > kChannelCount) count = kChannelCount;
    shield.unusedDrops = count;

    const int32_t base = gOpts[optDropPanelBase];
    for (int32_t i = 0; i < kChannelCount; ++i) {
        shield.dropList[i] = WrapAdd(base, i);
        shield.dropListPos[i] = i;
    }
}

void DestroyWindshield() noexcept {}

void AnimateWindshield() noexcept {
    const int32_t now = frame.gState.time;
    const int32_t base = gOpts[optDropPanelBase];
    const int32_t count = gOpts[optDropCount];

    const int32_t wiperPanel = gOpts[optWiperPanel];
    if (wiperPanel != -1) {
        const int32_t period = gOpts[optWiperStrokeTime] / 100;
        const int32_t rest = gOpts[optWiperRestPosition];
        const int32_t pause = gOpts[optWiperPauseTime];
        const int32_t sweepSound = gOpts[optWiperSound];
        const int32_t mode = shield.wiperMode;
        // Cells per position step; only meaningful with a pool.
        const double perCell = count > 0 ? 100.0 / static_cast<double>(count) : 1.0;
        const double cellBase = static_cast<double>(base);
        int32_t pos = shield.wiperPosition;
        int32_t dir = shield.wiperDirection;

        for (int firings = 0; tOn(shield.wiper, now, period);) {
            if (++firings > kMaxWiperStepsPerFrame) break;
            if (pos == rest) {
                if (mode == kWiperOff) {
                    dir = 0;
                } else if (mode == kWiperIntermittent) {
                    // While the pause runs the direction stays as it was.
                    if (shield.holdWiper == kTimerIdle) {
                        shield.holdWiper = now;
                        dir = 0;
                    } else if (tOn(shield.holdWiper, now, pause)) {
                        shield.holdWiper = kTimerIdle;
                        dir = pos == 0 ? -1 : 1;
                    }
                } else {
                    dir = pos == 0 ? -1 : 1;
                }
                if (dir != 0 && sweepSound != -1) SetSoundAt(sweepSound, kSoundPlayOnce);
            }
            if (pos == 0 || pos == kWiperEnd) dir = -dir;
            pos += dir;
            SetPanelAt(wiperPanel, pos);
            if (count > 0) {
                const int32_t cell = TruncToInt(cellBase + static_cast<double>(pos) / perCell);
                // Other modules write positive values into some cells, so a positive cell
                // alone does not mean a shown drop: the pool decides.
                if (PanelAt(cell) > 0) ReturnDrop(cell, base, count);
                SetPanelAt(cell, 0);
            }
        }
        shield.wiperPosition = pos;
        shield.wiperDirection = dir;
    }

    if (count <= 0) return;
    const int32_t rain = shield.rain;
    if (rain < 1) {
        shield.dropTimer = now;
        return;
    }
    if (!tOn(shield.dropTimer, now, shield.dropInterval)) return;
    const int32_t dropSound = gOpts[optDropSound];
    if (dropSound != -1) SetSoundAt(dropSound, kSoundPlayOnce);
    PlaceDrop(base, count);
    const int32_t h = TruncToInt(8000.0 / static_cast<double>(rain));
    shield.dropInterval = 20000 / rain + WindshieldRand() % (2 * h) - h;
}

void WindshieldKeyPressed(int32_t key) noexcept {
    const int32_t pause = gOpts[optWiperPauseTime];
    if (key == gOpts[optWiperUpKey]) {
        switch (shield.wiperMode) {
            case kWiperOff:
                if (pause != 0) {
                    shield.wiperMode = kWiperIntermittent;
                    // A pause that is already over, so the first sweep starts at once.
                    shield.holdWiper = WrapSub(WrapSub(frame.gState.time, pause), 1);
                } else {
                    shield.wiperMode = kWiperContinuous;
                }
                break;
            case kWiperIntermittent:
                shield.wiperMode = kWiperContinuous;
                break;
            case kWiperContinuous:
                // Without an intermittent mode the switch still clicks against its stop.
                if (pause != 0) return;
                break;
            default:
                return;
        }
        SetSound(kSoundWiperSwitch, kSoundPlayOnce);
    } else if (key == gOpts[optWiperDownKey]) {
        switch (shield.wiperMode) {
            case kWiperIntermittent:
                shield.wiperMode = kWiperOff;
                break;
            case kWiperContinuous:
                if (pause != 0) {
                    shield.wiperMode = kWiperIntermittent;
                    shield.holdWiper = kTimerIdle;  // the next sweep waits a full pause at rest
                } else {
                    shield.wiperMode = kWiperOff;
                }
                break;
            default:
                return;
        }
        SetSound(kSoundWiperSwitch, kSoundPlayOnce);
    }
}

void WindshieldBeacon(const ATS_BEACONDATA& beacon) noexcept {
    if (beacon.type != kBeaconRain || beacon.data < 0 || beacon.data > 100) return;
    shield.rain = beacon.data;
    shield.dropInterval = 0;  // the first tick comes at the next frame
    shield.dropTimer = frame.gState.time;
}

}  // namespace cabsignal
