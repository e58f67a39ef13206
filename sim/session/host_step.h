// The host's side of one frame, the same for every host loop that moves a train under a
// plug-in's handles (generated sessions, the benchmarks): the train moves for the gap under the
// handles the plug-in returned last and the driver's reverser, and the state the host passes at
// the next Elapse reports it, the clock the gap later.
#pragma once

#include <cstdint>
#include <limits>

#include "plugin/records.h"
#include "sim/vehicle/vehicle.h"

namespace cabsim {

// The host clock is a 32-bit integer that wraps.
inline int32_t Later(int32_t t, int64_t ms) {
    return static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(ms));
}

inline void HostStep(VehicleModel& train, ATS_VEHICLESTATE& st, int32_t gapMs, const HandleOutput& returned,
                     int32_t reverser) {
    train.Step(gapMs / 1000.0, returned.brake, returned.power, reverser);
    st.location = train.Position();
    st.speed = train.Speed();
    st.brakeCylinderPressure = train.Pressure();
    // The clock keeps clear of the wrap of its 32 bits: a wrap is a step backwards, which has
    // sessions of its own.
    if (st.time < std::numeric_limits<int32_t>::max() - 1000000) st.time = Later(st.time, gapMs);
}

}  // namespace cabsim
