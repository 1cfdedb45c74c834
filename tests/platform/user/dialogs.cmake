# Dialogs from templates, their controls, message boxes and file dialogs, on
# real Qt widgets (offscreen unless a display is chosen).
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
add_executable(user_dialog_tests dialog_fixture.cpp dialog_test.cpp control_test.cpp
                                 box_test.cpp file_dialog_test.cpp)
target_link_libraries(user_dialog_tests PRIVATE zuvi_platform_user_testing zuvi_platform_gdi
                      zuvi_test_gui_main zuvi_test_support Qt6::Widgets Qt6::Test)
gtest_discover_tests(user_dialog_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120
                     ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_OFFSCREEN_NO_GLX=1")
