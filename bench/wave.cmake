# The output device's timing on a running sound server: position error and
# the delay from the last byte played to its notice. Prints a table.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAVE_BENCH_PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
add_executable(zuvi-wave-timing ${CMAKE_CURRENT_LIST_DIR}/wave_timing.cpp)
target_link_libraries(zuvi-wave-timing PRIVATE zuvi_platform_wave zuvi_platform_user
  PkgConfig::WAVE_BENCH_PULSE_SIMPLE)
