# Compiler flags and the small helpers every folder's CMakeLists uses.

# Warnings are errors for our own code; third-party headers are system headers.
add_compile_options(-Wall -Wextra -Werror)

if(ORDX_SANITIZE)
  set(ORDX_SANITIZER_FLAGS
      -fsanitize=address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  add_compile_options(${ORDX_SANITIZER_FLAGS})
  add_link_options(${ORDX_SANITIZER_FLAGS})
endif()

# Adds a folder when it has a CMakeLists.txt (folders fill in as layers land).
function(ordx_add_optional_subdirectory dir)
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
    add_subdirectory(${dir})
  endif()
endfunction()

# A shared library whose dynamic symbol table holds only what `map_file` names.
function(ordx_version_script target map_file)
  target_link_options(${target} PRIVATE
      "LINKER:--version-script=${map_file}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map_file}")
  if(NOT ORDX_SANITIZE)
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
endfunction()

# ordx_add_gtest(<name> SOURCES <files...> LIBS <targets...> [SLOW])
# One GoogleTest executable, registered with CTest test by test. SLOW suites
# (randomized, sweeps, smoke runs) run in one build only, labelled "slow".
function(ordx_add_gtest name)
  cmake_parse_arguments(ARG "SLOW" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_SLOW AND NOT ORDX_SLOW_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main
                        GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set(labels unit)
  if(ARG_SLOW)
    set(labels slow)
  endif()
  gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${labels}" TIMEOUT 300
      ENVIRONMENT "ORDX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()

# ordx_add_gtest_folder(LIBS <targets...> [EXTRA_SOURCES <files...>])
# Every <unit>_test.cc of the calling folder becomes one test executable
# named after its folder and unit; <unit>_slow_test.cc files are SLOW.
function(ordx_add_gtest_folder)
  cmake_parse_arguments(ARG "" "" "LIBS;EXTRA_SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests
       ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  foreach(src ${sources})
    get_filename_component(unit ${src} NAME_WE)
    set(slow "")
    if(unit MATCHES "_slow_test$")
      set(slow SLOW)
    endif()
    ordx_add_gtest(${prefix}_${unit} SOURCES ${src} ${ARG_EXTRA_SOURCES}
                   LIBS ${ARG_LIBS} ${slow})
  endforeach()
endfunction()
