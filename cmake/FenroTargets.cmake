# fenro_layer(NAME DIR [DEPS ...] [TEST_DEPS ...])
#   Builds library NAME from DIR/*.cpp (tests, fuzz targets and program mains left out),
#   one GoogleTest program NAME_tests from all of DIR/*_test.cpp, and, in a fuzz build,
#   one libFuzzer executable per DIR/*_fuzz.cpp.
#
#   One test program per layer rather than one per file: every configuration links each
#   program once, which is most of what a build of the tests costs.  ctest still lists and
#   runs every test on its own.  With FENRO_UNITY the test files are compiled a few at a
#   time (fenro_unity_batches), so file-scope helpers of one layer's test files must have
#   names of their own.
function(fenro_layer name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(_test|_fuzz)\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "(/|_)main\\.cpp$")
  if(sources AND FENRO_UNITY_LIBS)
    fenro_unity_batches(lib_batches ${name} ${sources})
    add_library(${name} STATIC ${lib_batches} ${sources})
  elseif(sources)
    add_library(${name} STATIC ${sources})
  else()
    add_library(${name} INTERFACE)
  endif()
  if(sources)
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()

  if(FENRO_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
    if(tests)
      set(exe ${name}_tests)
      if(FENRO_UNITY)
        fenro_unity_batches(batches ${exe} ${tests})
        add_executable(${exe} ${batches} ${tests})
      else()
        add_executable(${exe} ${tests})
      endif()
      target_link_libraries(${exe} PRIVATE ${name} ${ARG_TEST_DEPS} fenro_test_support)
      target_compile_definitions(${exe} PRIVATE
        FENRO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" FENRO_BINARY_DIR="${CMAKE_BINARY_DIR}")
      fenro_test_pch(${exe})
      gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
      set_property(GLOBAL APPEND PROPERTY FENRO_TEST_PROGRAMS ${exe})
    endif()
  endif()

  if(FENRO_FUZZ)
    file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/*_fuzz.cpp)
    foreach(fuzzer ${fuzzers})
      get_filename_component(stem ${fuzzer} NAME_WE)
      add_executable(${stem} ${fuzzer})
      target_link_libraries(${stem} PRIVATE ${name})
      target_link_options(${stem} PRIVATE -fsanitize=fuzzer)
      set_target_properties(${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
      set_property(GLOBAL APPEND PROPERTY FENRO_FUZZERS ${stem})
    endforeach()
  endif()
endfunction()

# fenro_test_pch(TARGET)
#   GoogleTest, GMock and the JSON engine, precompiled once per configuration and shared by
#   every test program: each test file otherwise parses them again.
function(fenro_test_pch target)
  if(NOT FENRO_TEST_PCH)
    return()
  endif()
  if(NOT TARGET fenro_test_pch)
    # Compiled with the flags of every test program (fenro_test_support): GCC uses a
    # precompiled header only where the macros it depends on are the same.  Nothing in it
    # names this clone's folder, so that ccache gives another clone the very same file.
    file(WRITE ${CMAKE_BINARY_DIR}/fenro_test_pch.cpp "")
    add_library(fenro_test_pch OBJECT ${CMAKE_BINARY_DIR}/fenro_test_pch.cpp)
    target_link_libraries(fenro_test_pch PRIVATE fenro_test_support)
    target_precompile_headers(fenro_test_pch PRIVATE
      <gtest/gtest.h> <gmock/gmock.h> <filesystem> <string> <vector>
      [["model/json.h"]] [["model/result.h"]])
  endif()
  target_precompile_headers(${target} REUSE_FROM fenro_test_pch)
endfunction()

# fenro_unity_batches(OUT TARGET FILE...)
#   Writes one source per FENRO_UNITY_BATCH of the files, each including its files by their
#   path under the source tree, and sets OUT to the list of them and of the files that compile
#   alone (source property SKIP_UNITY_BUILD_INCLUSION, as with CMake's own unity builds).
#   GoogleTest, GMock and the JSON engine take ~6 s to parse, about half of what a test file
#   costs to compile; a batch parses them once.  The batches name the files relative to the
#   source tree (found through its include directory), never by this clone's absolute path, so
#   that ccache gives another clone the same objects (CMake's own UNITY_BUILD writes absolute
#   paths).
function(fenro_unity_batches out target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
  set(batches "")
  set(content "")
  set(count 0)
  set(index 0)
  set(joined "")
  set(alone "")
  foreach(file ${ARGN})
    get_source_file_property(skip ${file} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      list(APPEND alone ${file})
    else()
      list(APPEND joined ${file})
    endif()
  endforeach()
  list(LENGTH joined remaining)
  foreach(file ${joined})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${file})
    string(APPEND content "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR remaining "${remaining} - 1")
    if(count EQUAL FENRO_UNITY_BATCH OR remaining EQUAL 0)
      set(batch ${dir}/batch_${index}.cpp)
      # Rewritten only when its list changes, so that a new configure recompiles nothing.
      file(CONFIGURE OUTPUT ${batch} CONTENT "${content}")
      list(APPEND batches ${batch})
      set(content "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  # The batched files stay in the target's list, for the IDEs, but compile within their batch.
  if(joined)
    set_source_files_properties(${joined} PROPERTIES HEADER_FILE_ONLY ON)
  endif()
  set(${out} ${batches} ${alone} PARENT_SCOPE)
endfunction()
