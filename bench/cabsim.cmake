# How fast cabsim runs a scenario, trace off and trace on. Included from sim/CMakeLists.txt.
find_package(benchmark REQUIRED)
add_executable(cabsim_speed ${CMAKE_CURRENT_LIST_DIR}/cabsim_speed.cpp)
target_link_libraries(cabsim_speed PRIVATE cabsim_lib benchmark::benchmark)
target_compile_definitions(cabsim_speed PRIVATE
    CABSIM_SPEED_LIBRARY="$<TARGET_FILE:cabsignal>"
    CABSIM_SPEED_SCENARIO="${PROJECT_SOURCE_DIR}/scenarios/demo.toml")
add_dependencies(cabsim_speed cabsignal)
cabsignal_apply_flags(cabsim_speed)
