# The real window's answer to a user's action, timed from outside on an X
# display: bench/view-session drives it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZUVI_X11_PROBE REQUIRED IMPORTED_TARGET x11 xtst)
add_executable(zuvi-window-probe ${CMAKE_CURRENT_LIST_DIR}/window_probe.cpp)
target_link_libraries(zuvi-window-probe PRIVATE PkgConfig::ZUVI_X11_PROBE)
