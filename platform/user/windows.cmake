# Windows on Qt 6 Widgets: the native sides of windows, the Qt pump and the
# paint and timer source, top-level frames with their menus, painting on
# surfaces, timers, keys and resources; the test seams; and the entry that
# makes the application and calls WinMain.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
set_target_properties(zuvi_platform_user PROPERTIES AUTOMOC ON)
target_sources(zuvi_platform_user PRIVATE
  native.cpp
  qt_loop.cpp
  main_frame.cpp
  painting.cpp
  timers.cpp
  keyboard.cpp
  window_state.cpp
  resources.cpp
  testing.cpp)
target_link_libraries(zuvi_platform_user PRIVATE Qt6::Widgets)
target_link_libraries(zuvi_platform_user PRIVATE zuvi_platform_gdi_insides)
# The seams and the native headers name Qt types.
target_link_libraries(zuvi_platform_user_testing INTERFACE Qt6::Widgets)

# The program's main(): links with a program that defines WinMain and
# moduleResources.
add_library(zuvi_platform_entry STATIC entry.cpp)
target_link_libraries(zuvi_platform_entry PUBLIC zuvi_platform_user PRIVATE Qt6::Widgets)
target_link_libraries(zuvi_platform_entry PRIVATE zuvi_platform_user_insides)
target_link_libraries(zuvi_platform_entry PRIVATE zuvi_platform_gdi_insides)
# The signals that end a session, as WM_ENDSESSION.
target_sources(zuvi_platform_user PRIVATE session_end.cpp)
