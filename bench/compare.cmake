# The process timer the comparison script runs every program under.
add_executable(zuvi-runstat ${CMAKE_CURRENT_LIST_DIR}/runstat.cpp)
