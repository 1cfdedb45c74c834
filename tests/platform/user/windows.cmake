# Windows on Qt through the real message loop, offscreen in-process, at three
# pixel ratios; and on the real virtual display.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

add_executable(user_window_tests window_fixture.cpp frame_test.cpp paint_test.cpp timer_test.cpp
  input_test.cpp loop_test.cpp)
target_link_libraries(user_window_tests PRIVATE zuvi_platform_user_testing zuvi_platform_gdi_insides
  zuvi_test_gui_main Qt6::Widgets Qt6::Test Threads::Threads)
gtest_discover_tests(user_window_tests DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 60 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_OFFSCREEN_NO_GLX=1")
# The same windows at fractional and double pixel ratios.
foreach(scale 1.5 2)
  add_test(NAME ScaledWindow.AtScale${scale} COMMAND user_window_tests --gtest_filter=ScaledWindow.*)
  set_tests_properties(ScaledWindow.AtScale${scale} PROPERTIES TIMEOUT 60 ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;QT_QPA_OFFSCREEN_NO_GLX=1;QT_SCALE_FACTOR=${scale}")
endforeach()

# Installing the pump while another thread posts (meant for the
# ThreadSanitizer run too).
add_executable(user_pump_tests pump_test.cpp)
target_link_libraries(user_pump_tests PRIVATE zuvi_platform_user_testing zuvi_platform_gdi_insides
  zuvi_test_gui_main Qt6::Widgets Threads::Threads)
gtest_discover_tests(user_pump_tests DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_OFFSCREEN_NO_GLX=1")

# On the real display (scripts/test starts an Xvfb and exports DISPLAY);
# skipped when there is none. Not under ThreadSanitizer: Qt's X11 platform
# starts a D-Bus thread of its own whose hand-offs go through atomics built
# without the sanitizer, which it then reports; no thread of ours is involved.
add_executable(user_display_tests display_test.cpp)
target_link_libraries(user_display_tests PRIVATE zuvi_platform_user_testing zuvi_platform_gdi_insides
  zuvi_test_gui_main Qt6::Widgets)
if(NOT ZUVI_TSAN)
  add_test(NAME DisplayTest.OnTheVirtualDisplay
    COMMAND sh -c "[ -n \"$DISPLAY\" ] || exit 77; QT_QPA_PLATFORM=xcb exec \"$0\"" $<TARGET_FILE:user_display_tests>)
  set_tests_properties(DisplayTest.OnTheVirtualDisplay PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77
    RUN_SERIAL TRUE ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp")
endif()

# The entry: the command line split between Qt and the program, WinMain
# called before Qt starts, the application made with the first window.
add_executable(user_entry_probe entry_probe.cpp)
target_link_libraries(user_entry_probe PRIVATE zuvi_platform_entry Qt6::Widgets)
add_test(NAME PlatformEntry.HandsWinMainTheArgumentsAndRunsTheLoop
  COMMAND user_entry_probe --platform offscreen "two words" -- -display last)
set_tests_properties(PlatformEntry.HandsWinMainTheArgumentsAndRunsTheLoop PROPERTIES TIMEOUT 60
  ENVIRONMENT "QT_QPA_OFFSCREEN_NO_GLX=1")
