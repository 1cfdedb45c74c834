# Per-sample readSample/writeSample throughput on a real temp file, forwards
# and backwards (Reverse and Echo walk the file from its end).
add_executable(zuvi-bench-store ${CMAKE_CURRENT_LIST_DIR}/store_samples.cpp)
target_link_libraries(zuvi-bench-store PRIVATE zuvi_store benchmark::benchmark)
