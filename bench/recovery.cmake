# What the recovery check adds to start-up, on temp files as an empty, a
# cleanly ended and a killed run leave them.
add_executable(zuvi-bench-recovery ${CMAKE_CURRENT_LIST_DIR}/recovery_startup.cpp)
target_link_libraries(zuvi-bench-recovery PRIVATE zuvi_store zuvi_bench_stats)
