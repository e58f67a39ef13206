// The four records that cross the host interface, at their exact byte layouts.
#pragma once

#include <cstddef>
#include <cstdint>

struct ATS_VEHICLESPEC {
    int32_t brakeNotchCount;
    int32_t powerNotchCount;
    int32_t reserved[3];  // carried by the host, read by nothing here
};

struct ATS_VEHICLESTATE {
    double location;              // m along the line
    float speed;                  // km/h, negative while rolling backwards
    int32_t time;                 // host simulation time, ms; every timer runs on it
    float brakeCylinderPressure;  // as the host reports it
    float reserved[5];
};

struct ATS_BEACONDATA {
    int32_t type;
    int32_t signal;
    float distance;  // m ahead of the train
    int32_t data;
};

struct HandleOutput {
    int32_t brake;
    int32_t power;
    int32_t reverser;
    int32_t constantSpeed;  // always 0
};

static_assert(sizeof(ATS_VEHICLESPEC) == 20);
static_assert(sizeof(ATS_VEHICLESTATE) == 40);
static_assert(sizeof(ATS_BEACONDATA) == 16);
static_assert(sizeof(HandleOutput) == 16);
static_assert(offsetof(ATS_VEHICLESTATE, speed) == 8 && offsetof(ATS_VEHICLESTATE, time) == 12 &&
              offsetof(ATS_VEHICLESTATE, brakeCylinderPressure) == 16);
static_assert(offsetof(ATS_BEACONDATA, distance) == 8 && offsetof(ATS_BEACONDATA, data) == 12);
