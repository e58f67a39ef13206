# The sources of cabsim that are the same on every platform: the call layer, the scenario model,
# the route checks, the run and the report. Both cabsim and the WebAssembly drive engine build
# from this one list, so a file added here reaches both.
set(CABSIM_SIM_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB CABSIM_LINT_SOURCES CONFIGURE_DEPENDS ${CABSIM_SIM_DIR}/lint/*.cpp ${CABSIM_SIM_DIR}/lint/rules/*.cpp)
set(CABSIM_COMMON_SOURCES
    host/plugin.cpp host/guard.cpp host/platform.cpp
    scenario/scenario.cpp scenario/condition.cpp scenario/beacon_table.cpp scenario/text_check.cpp scenario/fields.cpp
    vehicle/vehicle.cpp route/route_model.cpp
    run/run.cpp run/shown.cpp run/trace.cpp run/chart.cpp run/interventions.cpp run/expectations.cpp run/signals.cpp
    run/stations.cpp run/script.cpp run/progress.cpp run/recording.cpp run/channel_table.cpp run/channel_list.cpp run/changes_csv.cpp run/contract.cpp run/driver.cpp run/beacon_record.cpp run/figures.cpp
    report/report.cpp report/page.cpp report/json.cpp)
list(TRANSFORM CABSIM_COMMON_SOURCES PREPEND ${CABSIM_SIM_DIR}/)
list(APPEND CABSIM_COMMON_SOURCES ${CABSIM_LINT_SOURCES})
