# What a paint costs in the software rasterizer: the waveform view's
# polyline, the scope strip's, the background erase, and a line that starts
# far outside the surface.
add_executable(zuvi-bench-gdi ${CMAKE_CURRENT_LIST_DIR}/gdi_bench.cpp)
target_link_libraries(zuvi-bench-gdi PRIVATE zuvi_platform_gdi_insides benchmark::benchmark)
