# kvl_library(<name> [DEPS <libs>...] [EXCLUDE <files>...])
# One static library per directory, built from every .cpp file in it
# (main.cpp, which holds a program's entry, and EXCLUDEd files stay out).
function(kvl_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# kvl_test_dir(<name> LIBS <libs>...)
# One GoogleTest executable per test directory, built from every .cpp in it.
# The programs' paths reach the tests as KORVEL_EXE, BASINPREP_EXE, ...
function(kvl_test_dir name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kvl_testutil GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KORVEL_EXE="$<TARGET_FILE:korvel>"
    BASINPREP_EXE="$<TARGET_FILE:basinprep>"
    GRIDCONV_EXE="$<TARGET_FILE:gridconv>"
    REACHMAP_EXE="$<TARGET_FILE:reachmap>")
  add_dependencies(${name} korvel basinprep gridconv reachmap)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
