# Compiler flags and the small helpers every folder's CMakeLists uses.

add_compile_options(-Wall -Wextra)
if(ORDX_WERROR)
  add_compile_options(-Werror)
endif()

if(ORDX_SANITIZE)
  set(ORDX_SANITIZER_FLAGS
      -fsanitize=address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  add_compile_options(${ORDX_SANITIZER_FLAGS})
  add_link_options(${ORDX_SANITIZER_FLAGS})
endif()

# The fuzz targets need every library's code instrumented for coverage
# (libFuzzer's feedback); the targets themselves link the fuzzer's main.
if(ORDX_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORDX_BUILD_FUZZ needs clang (libFuzzer)")
  endif()
  if(NOT ORDX_SANITIZE)
    message(FATAL_ERROR "ORDX_BUILD_FUZZ needs ORDX_SANITIZE=ON: the targets "
                        "run under the sanitizers, whose runtime also takes "
                        "the coverage callbacks of the shared libraries")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# A shared library whose dynamic symbol table holds only what `map_file` names.
function(ordx_version_script target map_file)
  target_link_options(${target} PRIVATE
      "LINKER:--version-script=${map_file}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map_file}")
  if(NOT ORDX_SANITIZE)
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
endfunction()

# One of the three installed libraries: versioned file names and SONAME,
# include/ as what code outside the tree includes (#include <ordxmgr.h>),
# and the ordx:: alias that the installed package config also gives.
function(ordx_public_library target)
  set_target_properties(${target} PROPERTIES
      VERSION ${PROJECT_VERSION}
      SOVERSION ${PROJECT_VERSION_MAJOR}
      INSTALL_RPATH "$ORIGIN")
  target_include_directories(${target} INTERFACE
      $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
      $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  add_library(ordx::${target} ALIAS ${target})
endfunction()

# ordx_add_test_folder(LIBS <targets...> [SOURCES <helpers...>]
#                      [DEFINITIONS <NAME=value...>] [DEPENDS <targets...>])
# The calling test folder's <unit>_test.cc files become one GoogleTest
# executable, <folder>_tests, and its <unit>_slow_test.cc files another,
# <folder>_slow_tests (randomized, sweeps, smoke runs: only with
# ORDX_SLOW_TESTS, labelled "slow"). Each test case is registered with
# CTest on its own; each runs with ORDX_TEST_TMP set to a scratch root.
function(ordx_add_test_folder)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES;DEFINITIONS;DEPENDS" ${ARGN})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests
       ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  file(GLOB unit_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  set(slow_sources ${unit_sources})
  list(FILTER unit_sources EXCLUDE REGEX "_slow_test\\.cc$")
  list(FILTER slow_sources INCLUDE REGEX "_slow_test\\.cc$")
  foreach(kind unit slow)
    if(kind STREQUAL "slow")
      set(name ${prefix}_slow_tests)
      if(NOT ORDX_SLOW_TESTS)
        continue()
      endif()
    else()
      set(name ${prefix}_tests)
    endif()
    if(NOT ${kind}_sources)
      continue()
    endif()
    add_executable(${name} ${${kind}_sources} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest
                          GTest::gtest_main GTest::gmock)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
    # GCC 12 at -O3 reports a false -Wrestrict overlap inside libstdc++'s
    # `"text" + std::string` (fixed in GCC 13); the tests build their
    # messages that way throughout. The libraries and the tool avoid it.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND
       CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${name} PRIVATE -Wno-restrict)
    endif()
    if(ARG_DEPENDS)
      add_dependencies(${name} ${ARG_DEPENDS})
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${kind} TIMEOUT 300
        ENVIRONMENT "ORDX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
  endforeach()
endfunction()
