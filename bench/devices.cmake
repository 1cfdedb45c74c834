# The device dialogs on a running sound server: scope lag, the delay from
# the last byte heard to idle buttons, the longest interface stall a
# recording survives. Prints its figures.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DEVICES_BENCH_PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(zuvi-devices-bench ${CMAKE_CURRENT_LIST_DIR}/devices_bench.cpp)
target_include_directories(zuvi-devices-bench PRIVATE ${CMAKE_SOURCE_DIR}/platform)
target_compile_definitions(zuvi-devices-bench PRIVATE QT_NO_KEYWORDS)
target_link_libraries(zuvi-devices-bench PRIVATE zuvi_devices zuvi_shell zuvi_resources
  zuvi_platform_wave_testing zuvi_platform_user_testing Qt6::Widgets
  PkgConfig::DEVICES_BENCH_PULSE_SIMPLE)
