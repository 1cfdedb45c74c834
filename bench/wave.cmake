# The wave devices on a running sound server (PulseAudio, or PipeWire in
# either rate setting): end-of-playback delay, sound reaching the sink,
# position error, recording kept, and with --lost the time to report a lost
# server. Prints tables. Drives the devices with the tests' driver and finds
# the sound with their helpers.
add_executable(zuvi-wave-timing ${CMAKE_CURRENT_LIST_DIR}/wave_timing.cpp)
target_link_libraries(zuvi-wave-timing PRIVATE zuvi_wave_driver zuvi_wave_server zuvi_bench_stats
  zuvi_platform_wave_testing)
