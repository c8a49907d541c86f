# Warnings as errors for the project's own code.
function(zoofold_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Woverloaded-virtual -Werror)
endfunction()

option(ZOOFOLD_UNITY "Compile each library's and test suite's files in groups" ON)

# zoofold_library(NAME <target> SOURCES ... DEPS ... [ALONE ...]): one library per folder,
# headers from the repo root. Its files compile in groups of eight, which parse their shared
# headers once; files listed in ALONE (file-local names that clash with a neighbour's) compile on
# their own.
function(zoofold_library)
  cmake_parse_arguments(ZL "" "NAME" "SOURCES;DEPS;PRIVATE_DEPS;ALONE" ${ARGN})
  add_library(${ZL_NAME} STATIC ${ZL_SOURCES})
  target_include_directories(${ZL_NAME} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${ZL_NAME} PUBLIC ${ZL_DEPS} PRIVATE ${ZL_PRIVATE_DEPS})
  zoofold_warnings(${ZL_NAME})
  set_target_properties(${ZL_NAME} PROPERTIES UNITY_BUILD ${ZOOFOLD_UNITY} UNITY_BUILD_BATCH_SIZE 8)
  if(ZL_ALONE)
    set_source_files_properties(${ZL_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# zoofold_test(NAME <name> SOURCES ... DEPS ... [LABELS ...]): a GoogleTest executable registered
# with CTest. The label "threads" marks suites that also run under ThreadSanitizer.
function(zoofold_test)
  cmake_parse_arguments(ZT "" "NAME" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${ZT_NAME} ${ZT_SOURCES})
  target_link_libraries(${ZT_NAME} PRIVATE ${ZT_DEPS} zoofold_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  zoofold_warnings(${ZT_NAME})
  # Test files share their heavy headers (the test framework, the fixtures): compiled in groups,
  # each group parses them once.
  set_target_properties(${ZT_NAME} PROPERTIES UNITY_BUILD ${ZOOFOLD_UNITY}
                                              UNITY_BUILD_BATCH_SIZE 6)
  # In an optimised build the test bodies (framework macros, fixtures, tables) compile without
  # optimisation, in half the time; the code under test, the libraries, keeps the build's flags.
  target_compile_options(${ZT_NAME} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O0>)
  if("threads" IN_LIST ZT_LABELS)
    set_property(GLOBAL APPEND PROPERTY ZOOFOLD_THREAD_TESTS ${ZT_NAME})
  endif()
  gtest_discover_tests(${ZT_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "ZOOFOLD_RESOURCES=${ZOOFOLD_RESOURCES_DIR}" LABELS "${ZT_LABELS}")
endfunction()
