# The device dialogs on a running sound server: scope lag, the delay from
# the last byte heard to idle buttons, the longest interface stall a
# recording survives. Prints its figures. Drives the server and the store
# with the tests' helpers.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(zuvi-devices-bench ${CMAKE_CURRENT_LIST_DIR}/devices_bench.cpp)
target_compile_definitions(zuvi-devices-bench PRIVATE QT_NO_KEYWORDS)
target_link_libraries(zuvi-devices-bench PRIVATE zuvi_devices_insides zuvi_shell zuvi_resources
  zuvi_wave_driver zuvi_wave_server zuvi_test_store zuvi_platform_wave_testing
  zuvi_platform_user_testing Qt6::Widgets)
