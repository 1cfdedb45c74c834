# The eight operations on a long sound in the store, without import and export.
add_executable(zuvi-bench-ops ${CMAKE_CURRENT_LIST_DIR}/ops_throughput.cpp)
target_link_libraries(zuvi-bench-ops PRIVATE zuvi_ops zuvi_store)
