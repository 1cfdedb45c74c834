# Accelerator keys and dropped files on Qt windows, offscreen in-process.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

add_executable(user_desktop_tests desktop_test.cpp)
target_link_libraries(user_desktop_tests PRIVATE zuvi_platform_user_testing zuvi_test_gui_main
  Qt6::Widgets Qt6::Test)
gtest_discover_tests(user_desktop_tests DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 60 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_OFFSCREEN_NO_GLX=1")
