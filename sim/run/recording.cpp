#include "sim/run/recording.h"

#include <algorithm>
#include <cstring>

namespace cabsim {

using namespace cabsignal;

ChannelRecorder::ChannelRecorder() {
    std::fill(held_, held_ + kChannelCount, 0);
    std::fill(held_ + kChannelCount, held_ + kChannelSlots, kSoundStop);
    std::fill(held_ + kVehicleBase, held_ + kVehicleBase + kVehicleSlots, 0);
    changes_.reserve(1 << 14);
}

void ChannelRecorder::AfterFrame(int64_t frame, double time, double position, const int32_t* panel,
                                 const int32_t* sound, const int32_t* vehicle) {
    lastTime_ = time;
    lastPosition_ = position;
    Take(frame, panel, sound);
    panelChanged_ = panelSinceFrame_;
    panelSinceFrame_ = false;
    for (int i = 0; i < kVehicleSlots; ++i) {
        if (vehicle[i] != held_[kVehicleBase + i]) {
            held_[kVehicleBase + i] = vehicle[i];
            changes_.push_back(ChannelChange{frame, kVehicleBase + i, vehicle[i]});
        }
    }
    if (!changes_.empty() && changes_.back().frame == frame && (places_.empty() || places_.back().frame != frame))
        places_.push_back(FramePlace{frame, time, position});
}

void ChannelRecorder::Take(int64_t frame, const int32_t* panel, const int32_t* sound) {
    for (int half = 0; half < 2; ++half) {
        const int32_t* now = half == 0 ? panel : sound;
        const int base = half * kChannelCount;
        int32_t* held = held_ + base;
        // A frame changes a handful of entries: the array is compared by quarters, blocks of 16
        // and pairs, each level only inside what the level above found changed. The sounds change
        // seldom, so their array is compared whole first; the panel changes in most frames, where
        // that would only add a pass over it.
        if (half == 1 && std::memcmp(held, now, sizeof(int32_t) * kChannelCount) == 0) continue;
        for (int quarter = 0; quarter < kChannelCount; quarter += 64) {
            if (std::memcmp(held + quarter, now + quarter, sizeof(int32_t) * 64) == 0) continue;
            for (int block = quarter; block < quarter + 64; block += 16) {
                if (std::memcmp(held + block, now + block, sizeof(int32_t) * 16) == 0) continue;
                for (int pair = block; pair < block + 16; pair += 2) {
                    if (std::memcmp(held + pair, now + pair, sizeof(int32_t) * 2) == 0) continue;
                    for (int i = pair; i < pair + 2; ++i) {
                        if (now[i] == held[i]) continue;
                        held[i] = now[i];
                        changes_.push_back(ChannelChange{frame, base + i, now[i]});
                        panelSinceFrame_ |= half == 0;
                        if (half == 1 && now[i] == kSoundPlayOnce && triggerCount_ < kChannelCount)
                            triggers_[triggerCount_++] = i;
                    }
                }
            }
        }
    }
}

void ChannelRecorder::TakeTriggers(int64_t nextFrame, int32_t* sound) {
    // An entry holds a trigger only if it changed to 1 since the last take: Take noted each one.
    for (int k = 0; k < triggerCount_; ++k) {
        const int i = triggers_[k];
        if (sound[i] != kSoundPlayOnce || held_[kChannelCount + i] != kSoundPlayOnce) continue;
        sound[i] = kSoundContinue;
        held_[kChannelCount + i] = kSoundContinue;
        changes_.push_back(ChannelChange{nextFrame, kSoundBase + i, kSoundContinue});
    }
    triggerCount_ = 0;
}

}  // namespace cabsim
