# The names every part of the build agrees on, read before any target is
# made: the desktop's name for the program (ZUVI_APP_ID), the version and
# the release date (ZUVI_VERSION, ZUVI_RELEASE_DATE). The program prints the
# version it was built as; the packaging puts the same one everywhere.
set(ZUVI_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

# The desktop's name for the program is the program's own constant, so the
# installed files and the name the window system is told cannot drift apart.
file(STRINGS ${CMAKE_SOURCE_DIR}/resources/ids.h _zuvi_id_line REGEX "APP_ID = \"")
string(REGEX REPLACE ".*APP_ID = \"([^\"]+)\".*" "\\1" ZUVI_APP_ID "${_zuvi_id_line}")
if(NOT ZUVI_APP_ID MATCHES "^[a-z][a-z0-9]*(\\.[A-Za-z][A-Za-z0-9_]*)+$")
  message(FATAL_ERROR "resources/ids.h: APP_ID is not a reverse-DNS name: '${ZUVI_APP_ID}'")
endif()

# The version and the release date come from the changelog's newest entry,
# which the package ships, so the package, the metainfo's release and the
# manual pages all name the same release.
file(STRINGS ${ZUVI_PACKAGING_DIR}/changelog _zuvi_head LIMIT_COUNT 1)
string(REGEX REPLACE "^zuviwin \\(([^)]+)\\).*" "\\1" ZUVI_VERSION "${_zuvi_head}")
file(STRINGS ${ZUVI_PACKAGING_DIR}/changelog _zuvi_trailers REGEX "^ -- ")
list(GET _zuvi_trailers 0 _zuvi_trailer)
if(NOT _zuvi_trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: no date in '${_zuvi_trailer}'")
endif()
set(_zuvi_day ${CMAKE_MATCH_1})
set(_zuvi_year ${CMAKE_MATCH_3})
set(_zuvi_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _zuvi_months ${CMAKE_MATCH_2} _zuvi_month)
if(_zuvi_month LESS 0)
  message(FATAL_ERROR "packaging/changelog: no month in '${_zuvi_trailer}'")
endif()
math(EXPR _zuvi_month "${_zuvi_month} + 1")
string(LENGTH "${_zuvi_day}" _zuvi_len)
if(_zuvi_len EQUAL 1)
  set(_zuvi_day 0${_zuvi_day})
endif()
if(_zuvi_month LESS 10)
  set(_zuvi_month 0${_zuvi_month})
endif()
set(ZUVI_RELEASE_DATE ${_zuvi_year}-${_zuvi_month}-${_zuvi_day})

