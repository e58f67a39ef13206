// The change log of a run's channels as CSV, for a spreadsheet: one row a change.
#pragma once

#include <cstdio>

#include "sim/run/recording.h"

namespace cabsim {

// Writes the change log of the channels as CSV: time, position, channel, name, old, new.
bool WriteChangesCsv(std::FILE* f, const BlockLog<ChannelChange>& changes, const BlockLog<FramePlace>& places);

}  // namespace cabsim
