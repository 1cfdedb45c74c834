# Windows on Qt through the real message loop, offscreen in-process, at three
# pixel ratios; and on the real virtual display.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_executable(user_window_tests window_test.cpp)
target_link_libraries(user_window_tests PRIVATE zuvi_platform_user_testing zuvi_platform_gdi
  zuvi_test_gui_main Qt6::Widgets Threads::Threads)
gtest_discover_tests(user_window_tests DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 60 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_OFFSCREEN_NO_GLX=1")
