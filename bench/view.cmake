# The waveform view's rebuild on a long sound, against cp and cat of the
# same temp file.
add_executable(zuvi-bench-view ${CMAKE_CURRENT_LIST_DIR}/view_rebuild.cpp)
target_link_libraries(zuvi-bench-view PRIVATE zuvi_waveview zuvi_ops zuvi_store zuvi_bench_stats)
