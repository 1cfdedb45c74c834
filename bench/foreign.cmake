# The tests' foreign files written out, for the memory of every layout
# (bench/layout-memory); the same writer as the fuzz seeds'.
add_executable(zuvi-bench-foreign-files ${CMAKE_SOURCE_DIR}/tests/fuzz/seeds.cpp
                                        ${CMAKE_SOURCE_DIR}/tests/support/testwav.cpp
                                        ${CMAKE_SOURCE_DIR}/tests/support/foreign.cpp)
