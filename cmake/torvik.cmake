# Helpers shared by the folder CMakeLists.

# torvik_library(target [SHARED] [OUTPUT name]): every .cpp of the calling folder, except
# main.cpp, becomes one library; the project root is the include root
# (#include "Common/clib/common_lib.h").
function(torvik_library target)
  cmake_parse_arguments(ARG "SHARED" "OUTPUT" "" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    # A folder whose sources are still to come keeps its target, so that users can link it.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${sources} "")
  endif()
  if(ARG_SHARED)
    add_library(${target} SHARED ${sources})
  else()
    add_library(${target} STATIC ${sources})
  endif()
  if(ARG_OUTPUT)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC Threads::Threads)
endfunction()

# torvik_tests(name LIBS libs... [LABELS label] [PROPERTIES props...]): every *_test.cpp
# of the calling folder becomes one GoogleTest program, registered with CTest test by test.
function(torvik_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/test_env.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE TORVIK_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  # Test programs load the card library's test build (ads841/CMakeLists.txt).
  set_target_properties(${name} PROPERTIES TORVIK_CARD_TEST ON)
  # gtest_discover_tests splits every list in PROPERTIES into separate words, so each property
  # here must be a single value: one label, one environment variable.
  # Every test has a time-out, so that a test that hangs (a child left waiting, a lost
  # message) fails on its own instead of holding the whole run; a program may give its own.
  set(props TIMEOUT 300 ${ARG_PROPERTIES})
  if(ARG_LABELS)
    list(LENGTH ARG_LABELS n)
    if(n GREATER 1)
      message(FATAL_ERROR "torvik_tests(${name}): give one label")
    endif()
    list(APPEND props LABELS ${ARG_LABELS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
