# Per-call cost of the buffered file layer: one seek and one 2-byte transfer,
# in the access patterns of the operations. Run with and without ZUVI_LTO to
# see what inlining the fast paths into the caller is worth.
add_executable(zuvi-bench-mmio ${CMAKE_CURRENT_LIST_DIR}/mmio_bench.cpp)
target_link_libraries(zuvi-bench-mmio PRIVATE zuvi_platform_mmio benchmark::benchmark)
