# Dialogs from templates, their controls, message boxes and file dialogs, on
# real Qt widgets (offscreen unless a display is chosen).
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
add_executable(user_dialog_tests dialog_fixture.cpp dialog_test.cpp control_test.cpp
                                 box_test.cpp file_dialog_test.cpp)
target_link_libraries(user_dialog_tests PRIVATE zuvi_platform_user_testing zuvi_platform_gdi_insides
                      zuvi_test_gui_main zuvi_test_support Qt6::Widgets Qt6::Test)
gtest_discover_tests(user_dialog_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120
                     ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_OFFSCREEN_NO_GLX=1")

# The same tests on the real display (scripts/test starts an Xvfb and exports
# DISPLAY), where the window system's input and focus are real; skipped when
# there is none. Not under ThreadSanitizer, which reports the X11 platform's
# own D-Bus thread.
if(NOT ZUVI_TSAN)
  set(dialog_display_leaks "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp")
  add_test(NAME DialogTest.OnTheVirtualDisplay
    COMMAND sh -c "[ -n \"$DISPLAY\" ] || exit 77; QT_QPA_PLATFORM=xcb exec \"$0\"" $<TARGET_FILE:user_dialog_tests>)
  set_tests_properties(DialogTest.OnTheVirtualDisplay PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77
    RUN_SERIAL TRUE ENVIRONMENT "${dialog_display_leaks}")
endif()

# On the private Wayland compositor scripts/test starts (it exports
# ZUVI_WAYLAND_DISPLAY); skipped when there is none. Not under
# ThreadSanitizer, which reports Qt's own Wayland event thread.
add_executable(user_wayland_tests dialog_fixture.cpp wayland_test.cpp)
target_link_libraries(user_wayland_tests PRIVATE zuvi_platform_user_testing zuvi_platform_gdi_insides
                      zuvi_test_gui_main zuvi_test_support Qt6::Widgets)
if(NOT ZUVI_TSAN)
  add_test(NAME WaylandTest.OnTheWaylandCompositor
    COMMAND sh -c "[ -n \"$ZUVI_WAYLAND_DISPLAY\" ] || exit 77; WAYLAND_DISPLAY=$ZUVI_WAYLAND_DISPLAY QT_QPA_PLATFORM=wayland exec \"$0\"" $<TARGET_FILE:user_wayland_tests>)
  set_tests_properties(WaylandTest.OnTheWaylandCompositor PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77
    RUN_SERIAL TRUE ENVIRONMENT
    "${dialog_display_leaks};ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0")
endif()
