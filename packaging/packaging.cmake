# What `cmake --install` puts on a machine, and the Debian package made of
# it: the two programs, their manual pages, the desktop entry, the icons in
# the hicolor theme, the AppStream metainfo, the copyright file and the
# changelog. Included from the top-level CMakeLists.txt once every program
# target is known; the names and the version come from version.cmake.
include(GNUInstallDirs)

set(ZUVI_STAGE_DIR ${CMAKE_BINARY_DIR}/packaging)

set(ZUVI_DESKTOP_FILE ${ZUVI_STAGE_DIR}/${ZUVI_APP_ID}.desktop)
set(ZUVI_METAINFO_FILE ${ZUVI_STAGE_DIR}/${ZUVI_APP_ID}.metainfo.xml)
configure_file(${ZUVI_PACKAGING_DIR}/app.desktop.in ${ZUVI_DESKTOP_FILE} @ONLY)
configure_file(${ZUVI_PACKAGING_DIR}/app.metainfo.xml.in ${ZUVI_METAINFO_FILE} @ONLY)

# Debian keeps manual pages and changelogs compressed, with no name or time
# in the gzip header so that two builds give the same bytes.
find_program(ZUVI_GZIP gzip REQUIRED)
function(zuvi_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${ZUVI_GZIP} -9nc ${source} > ${output}
                     DEPENDS ${source}
                     COMMENT "Compressing ${output}")
endfunction()

set(_zuvi_staged)
foreach(program zuviwin zuvi-batch)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  configure_file(${ZUVI_PACKAGING_DIR}/${program}.1 ${ZUVI_STAGE_DIR}/${program}.1 @ONLY)
  zuvi_gzip(${ZUVI_STAGE_DIR}/${program}.1 ${ZUVI_STAGE_DIR}/${program}.1.gz)
  list(APPEND _zuvi_staged ${ZUVI_STAGE_DIR}/${program}.1.gz)
  install(FILES ${ZUVI_STAGE_DIR}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

zuvi_gzip(${ZUVI_PACKAGING_DIR}/changelog ${ZUVI_STAGE_DIR}/changelog.gz)
list(APPEND _zuvi_staged ${ZUVI_STAGE_DIR}/changelog.gz)
install(FILES ${ZUVI_STAGE_DIR}/changelog.gz ${ZUVI_PACKAGING_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(FILES ${ZUVI_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZUVI_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icons are drawn from the program's own icon resource at build time
# (tools/zuvi-icons). The theme's usual sizes; 32 is the picture as drawn.
set(ZUVI_ICON_DIR ${ZUVI_STAGE_DIR}/icons)
set(ZUVI_ICON_SIZES 16 32 48 64 128 256)
set(_zuvi_icons)
foreach(size ${ZUVI_ICON_SIZES})
  list(APPEND _zuvi_icons ${ZUVI_ICON_DIR}/hicolor/${size}x${size}/apps/${ZUVI_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${_zuvi_icons}
                   COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZUVI_ICON_DIR}
                   COMMAND zuvi-icons ${ZUVI_ICON_DIR} ${ZUVI_APP_ID} ${ZUVI_ICON_SIZES}
                   DEPENDS zuvi-icons
                   COMMENT "Drawing the icons")
list(APPEND _zuvi_staged ${_zuvi_icons})
install(DIRECTORY ${ZUVI_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

add_custom_target(zuvi_packaging ALL DEPENDS ${_zuvi_staged})

include(${ZUVI_PACKAGING_DIR}/cpack.cmake)
