/*
 * Looks for forbidden writes and a changed reverser around each call of a session. On a fault,
 * After stores the session's description of the call plus the details in failure and returns
 * false, which ends the session. The stale check compares with the copy its own Before took, so
 * the two must run as a pair around the call.
 */
#include "sim/session/observers.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace cabsim {

bool BoundsObserver::After(const Session& s) {
    for (int a = 0; a < Session::kArrays; ++a) {
        const int at = s.array(a).BrokenGuard();
        // 0 can stand for intact because entry 0 is the plug-in's to write, never a guard.
        if (at == 0) continue;
        // The index counts from data(): -1 reads raw[15] and 256 reads raw[272].
        const int32_t now = s.array(a).raw[kHostGuard + at];
        char text[200];
        std::snprintf(text, sizeof text,
                      ": wrote entry %d of the %s array, outside its entries 0..255 (guard 0x%08" PRIX32
                      " is now 0x%08" PRIX32 ")",
                      at, s.ArrayRole(a), static_cast<uint32_t>(kHostGuardValue), static_cast<uint32_t>(now));
        failure = s.Describe() + text;
        return false;
    }
    return true;
}

void StaleObserver::Before(const Session& s) {
    for (int a = 0; a < Session::kArrays; ++a) {
        // Before the first frame both numbers are -1, so every array is watched.
        watched_[a] = a != s.panelArray() && a != s.soundArray();
        if (watched_[a]) std::memcpy(before_[a], s.array(a).data(), sizeof before_[a]);
    }
}

bool StaleObserver::After(const Session& s) {
    for (int a = 0; a < Session::kArrays; ++a) {
        // The role stays after the host moves on, so a late write can be reported under it.
        if (s.panelArray() == a) everPassed_[a] = "panel";
        if (s.soundArray() == a) everPassed_[a] = "sound";
        // One comparison of the whole array per call; the entry is looked for only once it differs.
        if (!watched_[a] || std::memcmp(s.array(a).data(), before_[a], sizeof before_[a]) == 0) continue;
        for (int i = 0; i < kHostEntries; ++i) {
            if (s.array(a).data()[i] == before_[a][i]) continue;
            char text[240];
            if (everPassed_[a] != nullptr)
                std::snprintf(text, sizeof text,
                              ": wrote entry %d (0x%08" PRIX32 " -> %" PRId32 ") of the %s array an earlier frame passed,"
                              " after the host passed a new one",
                              i, static_cast<uint32_t>(before_[a][i]), s.array(a).data()[i], everPassed_[a]);
            else
                std::snprintf(text, sizeof text,
                              ": wrote entry %d (0x%08" PRIX32 " -> %" PRId32 ") of a host array no frame has passed",
                              i, static_cast<uint32_t>(before_[a][i]), s.array(a).data()[i]);
            failure = s.Describe() + text;
            return false;
        }
    }
    return true;
}

bool ReverserObserver::After(const Session& s) {
    // Other calls are skipped: handles() still holds the last Elapse's answer, and the driver may
    // have moved the reverser since.
    if (!s.frame() || s.handles().reverser == s.driverReverser()) return true;
    char text[80];
    std::snprintf(text, sizeof text, ": reverser %" PRId32 ", the driver's is %" PRId32, s.handles().reverser,
                  s.driverReverser());
    failure = s.Describe() + text;
    return false;
}

}  // namespace cabsim
