# Helpers shared by the folders' build files.
include(GoogleTest)

# win16_library(NAME SOURCES... [DEPENDS targets...]): one layer of the platform.
# Its users get the public headers; the platform's own layers also get the internal ones.
function(win16_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name}
    PUBLIC ${PROJECT_SOURCE_DIR}/platform/include
    PRIVATE ${PROJECT_SOURCE_DIR}/platform)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
endfunction()

# win16_test(NAME [SERIAL] SOURCES... LIBS...): one GoogleTest binary, registered with ctest.
# Tests see the platform's internal headers, as its layers do.  SERIAL runs each of its
# tests with no other test beside it (end-to-end runs of real programs on a private X
# server, whose timing suffers when the machine is loaded).  Every test runs without a
# system paper (PAPERCONF names a file that does not exist), so the default paper is Letter
# whatever /etc/papersize says; the tests of the system paper name their own file.
function(win16_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} win16_test_support GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    WIN16_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    WIN16_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 RUN_SERIAL ${serial}
    ENVIRONMENT "PAPERCONF=${PROJECT_BINARY_DIR}/no-system-paper")
endfunction()
