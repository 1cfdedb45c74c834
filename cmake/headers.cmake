# Every project header is included by its folder's name from the top of the
# tree ("store/slots.h", "platform/mmio/behind.h"); only the platform's face
# (platform/include) is included by the bare names a system's headers have.
#
# zuvi_headers(<target> [PUBLIC <header>...] [INSIDES <name>])
#   The target's own sources see every header of its folder. The targets
#   that link it see only the headers named PUBLIC, so a header included
#   from a folder whose target is not linked, or that its folder keeps to
#   itself, fails the compile. INSIDES makes an interface target that shows
#   every header of the folder: for the platform layer's parts that share
#   one another's insides, and for the tests that look inside.
#
# The headers are shown through links in the build tree, one a header, so a
# header that is added or named needs no more than this call.
function(zuvi_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "INSIDES" "PUBLIC")
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/headers/${target})
  file(REMOVE_RECURSE ${root})
  file(GLOB own RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  zuvi_link_headers(${root}/own/${folder} ${own})
  zuvi_link_headers(${root}/public/${folder} ${arg_PUBLIC})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root}/public)
  else()
    target_include_directories(${target} PRIVATE ${root}/own PUBLIC ${root}/public)
  endif()
  if(arg_INSIDES)
    add_library(${arg_INSIDES} INTERFACE)
    target_include_directories(${arg_INSIDES} INTERFACE ${root}/own)
    target_link_libraries(${arg_INSIDES} INTERFACE ${target})
  endif()
endfunction()

# zuvi_test_headers(): every header under tests/, by its path from the top,
# for the tests and the benchmarks (the directories that call it).
function(zuvi_test_headers)
  set(root ${PROJECT_BINARY_DIR}/headers/tests)
  file(REMOVE_RECURSE ${root})
  file(GLOB_RECURSE headers RELATIVE ${PROJECT_SOURCE_DIR}/tests CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/tests/*.h)
  foreach(header ${headers})
    get_filename_component(where ${root}/tests/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${where})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/tests/${header} ${root}/tests/${header} SYMBOLIC)
  endforeach()
  set(ZUVI_TEST_HEADERS ${root} PARENT_SCOPE)
endfunction()

function(zuvi_link_headers where)
  file(MAKE_DIRECTORY ${where})
  foreach(header ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: no header ${header}")
    endif()
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${where}/${header} SYMBOLIC)
  endforeach()
endfunction()
