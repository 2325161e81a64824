# Shared helpers: one place for warnings, library and test targets.

include(${CMAKE_CURRENT_LIST_DIR}/QiroTestCosts.cmake)

function(qiro_defaults target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
    -Werror=return-type -Werror=non-virtual-dtor)
  target_compile_definitions(${target} PRIVATE
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
endfunction()

# The build's absolute paths for tests and benchmarks (qiro_test_paths::
# sourceDir(), binaryDir(), binDir(), testDataDir()), read at run time from one
# small library rather than written into a header or a -D flag: a path in
# either would enter the cache key of every file that sees it, so another clone
# could reuse none of them. The header is the same in every clone; only the
# library's one source names where the tree lives.
function(qiro_paths_library)
  if(TARGET qiro_test_paths)
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/qiro_paths)
  file(CONFIGURE OUTPUT ${dir}/qiro_test_paths.cpp CONTENT [[
#include <QString>
namespace qiro_test_paths {
QString sourceDir() { return QStringLiteral("@CMAKE_SOURCE_DIR@"); }
QString binaryDir() { return QStringLiteral("@CMAKE_BINARY_DIR@"); }
QString binDir() { return QStringLiteral("@QIRO_BIN_DIR@"); }
} // namespace qiro_test_paths
]] @ONLY)
  add_library(qiro_test_paths STATIC ${dir}/qiro_test_paths.cpp)
  target_link_libraries(qiro_test_paths PUBLIC Qt6::Core)
  set_target_properties(qiro_test_paths PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

function(qiro_paths_header target)
  qiro_paths_library()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/qiro_paths)
  file(RELATIVE_PATH QIRO_TEST_DATA_REL ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  file(CONFIGURE OUTPUT ${dir}/qiro_test_paths.h CONTENT [[
#pragma once
#include <QString>
namespace qiro_test_paths {
QString sourceDir(); // the clone's root
QString binaryDir(); // its build folder
QString binDir();    // the build's programs
// The test data beside the CMakeLists.txt that made this target.
inline QString testDataDir() { return sourceDir() + QStringLiteral("/@QIRO_TEST_DATA_REL@"); }
} // namespace qiro_test_paths
]] @ONLY)
  target_include_directories(${target} PRIVATE ${dir})
  target_link_libraries(${target} PRIVATE qiro_test_paths)
endfunction()

# Unity builds: each library's and test's .cpp files are compiled in batches
# of QIRO_UNITY_BATCH_SIZE, with the target's moc output in the last batch, so
# Qt's, QCoro's and the JSON library's headers are parsed and their templates
# compiled once per batch instead of once per file. The batch files include
# the sources by their path inside the tree (the root is on the include path),
# so any clone produces the same batch files and the compiler cache serves
# them all. Names at file scope must not clash between .cpp files of a target;
# a file that cannot share (system headers that fight Qt's macros) is listed
# in cmake/unity_skip.cmake or carries SKIP_UNITY_BUILD_INCLUSION.
option(QIRO_UNITY "Compile sources in batches (unity build)" ON)
set(QIRO_UNITY_BATCH_SIZE 40 CACHE STRING "Source files per unity batch")
include(${CMAKE_CURRENT_LIST_DIR}/unity_skip.cmake)

function(qiro_unity target)
  # A target may set QIRO_UNITY_BATCH_SIZE of its own: a large batch on the
  # build's critical path is split so that two cores share it.
  get_target_property(batch_size ${target} QIRO_UNITY_BATCH_SIZE)
  if(NOT batch_size)
    set(batch_size ${QIRO_UNITY_BATCH_SIZE})
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  get_target_property(automoc ${target} AUTOMOC)
  set(batchable)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${source_dir})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
    get_source_file_property(skip ${abs} SKIP_UNITY_BUILD_INCLUSION)
    if(rel MATCHES "^\\.\\." OR abs MATCHES "^${CMAKE_BINARY_DIR}/" OR skip OR rel IN_LIST QIRO_UNITY_SKIP)
      continue()
    endif()
    list(APPEND batchable ${rel})
  endforeach()
  list(LENGTH batchable count)
  if(count EQUAL 0)
    return()
  endif()
  set(dir ${binary_dir}/${target}_unity)
  set(index 0)
  set(in_batch 0)
  set(content "")
  set(batches)
  foreach(rel IN LISTS batchable)
    string(APPEND content "#include \"${rel}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    set_source_files_properties(${CMAKE_SOURCE_DIR}/${rel} PROPERTIES HEADER_FILE_ONLY ON)
    if(in_batch EQUAL batch_size)
      file(CONFIGURE OUTPUT ${dir}/unity_${index}.cpp CONTENT "${content}" @ONLY)
      list(APPEND batches ${dir}/unity_${index}.cpp)
      math(EXPR index "${index} + 1")
      set(in_batch 0)
      set(content "")
    endif()
  endforeach()
  if(automoc)
    # The moc output joins the last batch instead of compiling alone.
    string(APPEND content "#include \"../${target}_autogen/mocs_compilation.cpp\"\n")
    set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp PROPERTIES HEADER_FILE_ONLY ON)
  endif()
  if(NOT content STREQUAL "")
    file(CONFIGURE OUTPUT ${dir}/unity_${index}.cpp CONTENT "${content}" @ONLY)
    list(APPEND batches ${dir}/unity_${index}.cpp)
  endif()
  target_sources(${target} PRIVATE ${batches})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()

# Batches a target once its folder has added all its sources.
function(qiro_unity_later target)
  if(QIRO_UNITY)
    # A deferred call reads its arguments when it runs: bake the name in now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL qiro_unity [[${target}]])")
  endif()
endfunction()

# qiro_add_library(NAME SOURCES a.cpp ... [LIBS ...])
# A static library named after its folder. Each deliverable sets
# QIRO_INCLUDE_ROOT, so code includes "common/json/json.h", "db/database.h"
# (agent/src) or "core/networking/api_client.h" (app_module).
function(qiro_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PUBLIC_INCLUDE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  qiro_defaults(${name})
  target_include_directories(${name} PUBLIC ${QIRO_INCLUDE_ROOT} ${ARG_PUBLIC_INCLUDE})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  # The test kit and the tests' own libraries: their debug information as the
  # tests' (they keep the build type's optimisation, as the code under test).
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(rel MATCHES "^testkit(/|$)|(^|/)tests(/|$)")
    qiro_test_debug_flags(debug)
    target_compile_options(${name} PRIVATE ${debug})
  endif()
  qiro_pch_use(${name})
  qiro_unity_later(${name})
endfunction()

# A test program's own sources are compiled without optimisation: most of
# their compile time is the optimiser's, on code that runs once (a page
# test's batch: 34 s at -O2, 27 s at -O0; -O1 saves nothing), while the code
# under test, in the libraries, keeps the build type's flags, also for the
# inline code both hold: a test's own objects go last on its link line
# (cmake/link-own-objects-last.sh), so the libraries' optimised copies win
# (otherwise a page test runs a third slower). The sanitizer and fuzz builds
# keep their own flags everywhere.
set(QIRO_TEST_OPT_FLAGS "-O0" CACHE STRING "Optimisation of the test programs' own sources (empty: the build type's)")
# They carry no debug information, where the build type has some: full debug
# information was a fifth of a test file's compile time at -O0 (the types and
# variables of every header it uses), and line tables alone still a tenth,
# on code no user runs; a failing test's backtrace still names its functions.
# The same holds for the test kit and the page tests' harness.
# -DQIRO_TEST_DEBUG_FLAGS=-gline-tables-only for files and lines in a
# backtrace, -g to step through a test in a debugger.
set(QIRO_TEST_DEBUG_FLAGS "-g0" CACHE STRING
  "Debug information of the tests and the test kit when the build type has some (empty: the build type's)")
function(qiro_test_debug_flags out)
  set(${out} "" PARENT_SCOPE)
  if(QIRO_SANITIZE OR QIRO_FUZZ)
    return()
  endif()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  separate_arguments(build_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  # The last -g flag decides, as on the compiler's command line.
  set(debug OFF)
  foreach(flag IN LISTS build_flags)
    if(flag STREQUAL "-g0")
      set(debug OFF)
    elseif(flag MATCHES "^-g([1-3]|gdb[0-3]?|dwarf(-[2-5])?|line-tables-only)?$")
      set(debug ON)
    endif()
  endforeach()
  if(debug)
    set(${out} "${QIRO_TEST_DEBUG_FLAGS}" PARENT_SCOPE)
  endif()
endfunction()

function(qiro_test_opt_flags out)
  if(QIRO_SANITIZE OR QIRO_FUZZ)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  qiro_test_debug_flags(debug)
  set(${out} ${QIRO_TEST_OPT_FLAGS} ${debug} PARENT_SCOPE)
endfunction()

# qiro_add_test(NAME SOURCES a.cpp ... [LIBS ...] [LABELS ...] [TIMEOUT s])
# A QtTest executable run by CTest with the offscreen platform, plus the
# sanitizers' options in a QIRO_SANITIZE build, the folder's QIRO_TEST_ENV and
# the test's own ENV settings. TIMEOUT is scaled by QIRO_TEST_TIMEOUT_SCALE.
function(qiro_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  qiro_defaults(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  # After the build type's own -O (CMake puts target options last).
  qiro_test_opt_flags(opt)
  target_compile_options(${name} PRIVATE ${opt})
  if(opt AND MOLD_PROGRAM)
    set_target_properties(${name} PROPERTIES
      RULE_LAUNCH_LINK "bash ${CMAKE_SOURCE_DIR}/cmake/link-own-objects-last.sh ${name}")
  endif()
  target_include_directories(${name} PRIVATE ${QIRO_INCLUDE_ROOT})
  qiro_paths_header(${name})
  qiro_pch_use(${name} TEST)
  qiro_unity_later(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${QIRO_TEST_TIMEOUT_SCALE}")
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;${QIRO_SANITIZER_TEST_ENV};${QIRO_TEST_ENV};${ARG_ENV}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  foreach(entry IN LISTS QIRO_TEST_COSTS)
    if(entry MATCHES "^${name}=([0-9]+)$")
      set_tests_properties(${name} PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()

# qiro_add_benchmark(NAME SOURCES a.cpp ... [LIBS ...])
# Benchmarks are not part of `all` (no test runs them): the target
# `benchmarks` builds them, and `make bench` builds and runs them.
function(qiro_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  add_dependencies(benchmarks ${name})
  qiro_defaults(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
  qiro_paths_header(${name})
  set_property(GLOBAL APPEND PROPERTY QIRO_BENCHMARKS ${name})
  qiro_pch_use(${name})
  qiro_unity_later(${name})
endfunction()

# Adds every direct child folder that has a CMakeLists.txt, so a new area
# only needs its own CMakeLists.txt.
function(qiro_add_subdirs)
  file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true
       RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(dir ${child} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()
