# Precompiled headers (clang): parsing the standard library's, Qt's, QCoro's
# and nlohmann's headers is most of what each unity batch and each file
# compiled alone costs, so every library, test and benchmark includes one
# precompiled header instead:
#   qiro        cmake/pch/qiro_pch.h; libraries, programs and benchmarks
#   test_core   the same plus QtTest, for tests that link Qt Core only
#   test_gui    ... for tests that link Qt Gui (QTEST_MAIN makes a QGuiApplication)
#   test_widgets ... for tests that link Qt Widgets (a QApplication)
# A header's -D macros reach every file that uses it, so each holds only those
# of the Qt modules its users link: a test is given the variant of the Qt
# modules it links, directly or through our libraries.
#
# The headers are built outside the build folder, in QIRO_PCH_DIR, under a
# name made from everything they are built from (their text, the compiler and
# its flags, the Qt version, this file): clang writes the absolute paths of a
# header's files into it, and a header built inside a clone would differ from
# clone to clone, and with it the compiler cache's key of every file that uses
# it. Built there, every clone of the tree uses the same file, and the cache
# serves a second clone whole. A build that finds the file made by another
# clone uses it as it is; cmake/pch/build-pch.sh builds it (atomically) only
# when it is missing or one of the headers it was made from has changed.
#
# Off in the sanitizer and fuzz folders (their flags differ from target to
# target) and with GCC (its headers are several hundred megabytes each).
option(QIRO_PCH "Precompiled headers for the standard library, Qt, QCoro and nlohmann (clang)" ON)
set(QIRO_PCH_ACTIVE OFF)
if(QIRO_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT QIRO_SANITIZE AND NOT QIRO_FUZZ)
  set(QIRO_PCH_ACTIVE ON)
endif()

if(DEFINED ENV{QIRO_PCH_DIR} AND NOT "$ENV{QIRO_PCH_DIR}" STREQUAL "")
  set(qiro_pch_default_dir "$ENV{QIRO_PCH_DIR}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(qiro_pch_default_dir "$ENV{XDG_CACHE_HOME}/qiro-pch")
elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(qiro_pch_default_dir "$ENV{HOME}/.cache/qiro-pch")
else()
  set(qiro_pch_default_dir "${CMAKE_BINARY_DIR}/pch")
endif()
set(QIRO_PCH_DIR "${qiro_pch_default_dir}" CACHE PATH "Where the precompiled headers are built, shared by every clone")

# Files that include glib's headers, whose members named "signals" and
# "slots" clash with Qt's macros of those names: those are undefined again
# after the precompiled header (cmake/pch/undef_qt_keywords.h).
set(QIRO_PCH_GLIB_FILES
  agent/src/auth/libsecret_credential_store.cpp
  app_module/core/storage/libsecret_secure_storage.cpp)

if(QIRO_PCH_ACTIVE)
  file(MAKE_DIRECTORY ${QIRO_PCH_DIR})
  execute_process(COMMAND test -w ${QIRO_PCH_DIR} RESULT_VARIABLE qiro_pch_dir_unwritable)
  if(qiro_pch_dir_unwritable)
    message(WARNING "${QIRO_PCH_DIR} is not writable: precompiled headers go to the build folder, and no other clone's cache will match")
    set(QIRO_PCH_DIR ${CMAKE_BINARY_DIR}/pch CACHE PATH "" FORCE)
  endif()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" qiro_pch_config)
  # The flags every user of a header is compiled with that change what the
  # header means (optimisation, NDEBUG, the language level, -pthread).
  separate_arguments(qiro_pch_flags UNIX_COMMAND
    "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${qiro_pch_config}} ${CMAKE_CXX20_STANDARD_COMPILE_OPTION} -fPIC -pthread")
  # Templates the headers use are instantiated once in the header rather than
  # in every file (a quarter less time for a test's file).
  list(APPEND qiro_pch_flags -Xclang -fno-pch-timestamp -fpch-instantiate-templates)
  set(qiro_pch_skip_dirs)
  foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES CMAKE_BINARY_DIR)
    string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" dir "${dir}")
    list(APPEND qiro_pch_skip_dirs "${dir}")
  endforeach()
  # The implicit folders themselves; the build folder and all below it.
  list(POP_BACK qiro_pch_skip_dirs qiro_pch_binary_dir)
  list(JOIN qiro_pch_skip_dirs "|" qiro_pch_skip_dirs)
  set(qiro_pch_skip_dirs "^(${qiro_pch_skip_dirs}|${qiro_pch_binary_dir}(/.*)?)$")
  file(READ ${CMAKE_CURRENT_LIST_FILE} qiro_pch_this_file)
  file(READ ${CMAKE_CURRENT_LIST_DIR}/pch/build-pch.sh qiro_pch_script)
  # qiro_defaults (cmake/QiroTargets.cmake) adds the -D macros of our own.
  file(READ ${CMAKE_CURRENT_LIST_DIR}/QiroTargets.cmake qiro_pch_targets_file)
  string(FIND "${qiro_pch_targets_file}" "function(qiro_defaults" qiro_pch_at)
  string(SUBSTRING "${qiro_pch_targets_file}" ${qiro_pch_at} -1 qiro_pch_targets_file)
  string(FIND "${qiro_pch_targets_file}" "endfunction()" qiro_pch_at)
  string(SUBSTRING "${qiro_pch_targets_file}" 0 ${qiro_pch_at} qiro_pch_defaults)

  function(qiro_pch_variant variant)
    cmake_parse_arguments(ARG "LOCAL" "" "LINK;LINES;FLAGS" ${ARGN})
    # A variant's own flags come last and win (the tests' -O).
    set(flags ${qiro_pch_flags} ${ARG_FLAGS})
    # cmake/pch/qiro_pch.h and the variant's own headers after it.
    file(READ ${CMAKE_SOURCE_DIR}/cmake/pch/qiro_pch.h text)
    string(REPLACE "#pragma once\n" "" text "${text}")
    foreach(line IN LISTS ARG_LINES)
      string(APPEND text "${line}\n")
    endforeach()
    # A target of its own carries the flags of the libraries it links; it is
    # never built, only read (the macros and include folders of its links).
    set(carrier qiro_pch_flags_${variant})
    add_library(${carrier} STATIC EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/pch/qiro_pch.cpp)
    qiro_defaults(${carrier})
    target_link_libraries(${carrier} PRIVATE ${ARG_LINK})
    foreach(lib Qt6::Gui Qt6::Widgets Qt6::Network QCoro6::Core nlohmann_json::nlohmann_json)
      target_include_directories(${carrier} SYSTEM PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    set_target_properties(${carrier} PROPERTIES UNITY_BUILD OFF AUTOMOC OFF)

    string(SHA256 key "${text}|${CMAKE_CXX_COMPILER}|${CMAKE_CXX_COMPILER_VERSION}|${flags}|${ARG_LINK}|${Qt6_VERSION}|${QCoro6_VERSION}|${nlohmann_json_VERSION}|${qiro_pch_this_file}|${qiro_pch_script}|${qiro_pch_defaults}")
    string(SUBSTRING "${key}" 0 24 key)
    if(ARG_LOCAL)
      # A header of this tree's own headers changes with the tree: it lives
      # in this build folder, where no other clone reads it.
      set(dir ${CMAKE_BINARY_DIR}/pch/${variant})
    else()
      set(dir ${QIRO_PCH_DIR}/${variant}-${key})
    endif()
    file(MAKE_DIRECTORY ${dir})
    set(header ${dir}/${variant}_pch.h)
    if(EXISTS ${header})
      file(READ ${header} old_text)
    endif()
    # Written only when missing (another clone may be reading a shared one
    # right now) or, in the build folder, changed.
    if(NOT EXISTS ${header} OR (ARG_LOCAL AND NOT old_text STREQUAL text))
      file(WRITE ${header}.tmp.${key} "${text}")
      file(RENAME ${header}.tmp.${key} ${header})
    endif()
    set(rsp ${CMAKE_BINARY_DIR}/pch/${variant}.rsp)
    set(defs "$<REMOVE_DUPLICATES:$<TARGET_PROPERTY:${carrier},COMPILE_DEFINITIONS>>")
    # Without the carrier's moc folder (in this build folder) and the
    # compiler's own folders, which CMake leaves out of every compile line
    # too (an -isystem /usr/include breaks the C++ library's #include_next).
    set(incs "$<FILTER:$<REMOVE_DUPLICATES:$<TARGET_PROPERTY:${carrier},INCLUDE_DIRECTORIES>>,EXCLUDE,${qiro_pch_skip_dirs}>")
    file(GENERATE OUTPUT ${rsp} CONTENT
      "$<$<BOOL:${defs}>:-D$<JOIN:${defs},\n-D>>\n$<$<BOOL:${incs}>:-isystem\n$<JOIN:${incs},\n-isystem\n>>\n"
      TARGET ${carrier})
    set(pch ${header}.pch)
    add_custom_command(OUTPUT ${pch}
      COMMAND env QIRO_PCH_ROOT=${CMAKE_SOURCE_DIR} bash ${CMAKE_SOURCE_DIR}/cmake/pch/build-pch.sh ${pch} ${CMAKE_BINARY_DIR}/pch/${variant}.d ${header} ${rsp}
              ${CMAKE_CXX_COMPILER} ${flags}
      # Only files as old as the header itself: the clone's own files (the
      # script, the flags file) are new in every clone, and their contents
      # are in the header's name already. The digest as a by-product lets
      # ninja see that a run found the header up to date and left it alone.
      BYPRODUCTS ${pch}.sum
      DEPENDS ${header}
      DEPFILE ${CMAKE_BINARY_DIR}/pch/${variant}.d
      COMMENT "Precompiling ${variant}_pch.h"
      VERBATIM)
    add_custom_target(qiro_pch_${variant} DEPENDS ${pch})
    set_property(GLOBAL PROPERTY QIRO_PCH_FILE_${variant} ${pch})
  endfunction()

  qiro_pch_variant(qiro LINK Qt6::Core)
  # qtest_network.h (QTest's texts of network types) defines QT_NETWORK_LIB
  # itself; a test that links Qt Network defines it again on its command line.
  set(test_lines "#include <QtTest/QtTest>" "#include <QtTest/qtest_network.h>" "#undef QT_NETWORK_LIB")
  # Built with the test programs' own optimisation (QIRO_TEST_OPT_FLAGS):
  # clang refuses a header whose __OPTIMIZE__ differs from the file's.
  qiro_test_opt_flags(test_opt)
  qiro_pch_variant(test_core LINK Qt6::Core Qt6::Test LINES ${test_lines} FLAGS ${test_opt})
  qiro_pch_variant(test_gui LINK Qt6::Gui Qt6::Test LINES "#include <QtGui/QtGui>" ${test_lines} FLAGS ${test_opt})
  qiro_pch_variant(test_widgets LINK Qt6::Widgets Qt6::Test
    LINES "#include <QtGui/QtGui>" "#include <QtWidgets/QtWidgets>" ${test_lines} FLAGS ${test_opt})
  # The page tests' harness (the composition root and with it every
  # feature's module header) is most of what a page test's file costs to
  # compile; the tests that include it share it precompiled. Its __FILE__
  # names are relative, as in the files compiled with it.
  qiro_pch_variant(test_app LOCAL LINK app_test_support Qt6::Test
    LINES "#include <QtGui/QtGui>" "#include <QtWidgets/QtWidgets>" ${test_lines}
          "#include \"harness/app_window_harness.h\""
    FLAGS ${test_opt} -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
endif()

# Uses a variant's header in every C++ file of a target.
function(qiro_pch_apply target variant)
  get_property(pch GLOBAL PROPERTY QIRO_PCH_FILE_${variant})
  add_dependencies(${target} qiro_pch_${variant})
  set_property(TARGET ${target} PROPERTY QIRO_PCH_VARIANT ${variant})
  set_property(TARGET ${target} APPEND PROPERTY COMPILE_OPTIONS
    "$<$<COMPILE_LANGUAGE:CXX>:-include-pch;${pch};-Winvalid-pch;-pthread>")
  foreach(rel IN LISTS QIRO_PCH_GLIB_FILES)
    set_property(SOURCE ${CMAKE_SOURCE_DIR}/${rel} TARGET_DIRECTORY ${target} APPEND PROPERTY
      COMPILE_OPTIONS -include ${CMAKE_SOURCE_DIR}/cmake/pch/undef_qt_keywords.h)
  endforeach()
endfunction()

# qiro_pch_use(TARGET [TEST]): a test's variant is chosen once every target
# exists (it depends on what the libraries it links link in turn).
function(qiro_pch_use target)
  if(NOT QIRO_PCH_ACTIVE)
    return()
  endif()
  # The headers' include folders, so that the compiler cache can run the
  # preprocessor over a file of a target that links Qt Core alone (without
  # them it fails on <QColor> and the file is compiled uncached). Folders
  # only: no -D macro of a library the target does not link.
  foreach(lib Qt6::Gui Qt6::Widgets Qt6::Network QCoro6::Core nlohmann_json::nlohmann_json)
    target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  if("TEST" IN_LIST ARGN)
    # A test whose files include the page harness or the composition root
    # (themselves or through a header beside them) uses the header that holds
    # them: the root's header, and with it every feature's module header, is
    # most of what such a file costs to compile. The others stay without it
    # (its names would be theirs too).
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(src IN LISTS sources)
      get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${source_dir})
      if(NOT abs MATCHES "\\.cpp$" OR NOT EXISTS ${abs})
        continue()
      endif()
      get_filename_component(src_dir ${abs} DIRECTORY)
      set(files ${abs})
      file(STRINGS ${abs} local_includes REGEX "^#include \"[^\"]+\\.h\"")
      foreach(line IN LISTS local_includes)
        string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" rel "${line}")
        if(EXISTS ${src_dir}/${rel})
          list(APPEND files ${src_dir}/${rel})
        endif()
      endforeach()
      foreach(file IN LISTS files)
        file(STRINGS ${file} hit REGEX "^#include \"(harness/app_window_harness|app/composition_root)\\.h\"")
        if(hit)
          set_property(TARGET ${target} PROPERTY QIRO_USES_HARNESS ON)
        endif()
      endforeach()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY QIRO_PCH_TESTS ${target})
  else()
    qiro_pch_apply(${target} qiro)
  endif()
endfunction()

# The Qt modules a target links, directly or through the libraries it links
# (their public links only: a private one adds no -D macro).
function(qiro_linked_qt_modules target out)
  set(seen)
  set(queue ${target})
  set(modules)
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen OR current MATCHES "^\\$<|^::@" OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
      continue()
    endif()
    if(current MATCHES "^Qt6::(.+)$")
      list(APPEND modules ${CMAKE_MATCH_1})
    endif()
    if(current STREQUAL target)
      get_target_property(links ${current} LINK_LIBRARIES)
    else()
      get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    endif()
    if(links)
      list(APPEND queue ${links})
    endif()
  endwhile()
  set(${out} ${modules} PARENT_SCOPE)
endfunction()

# Qt copies a target's compile options to the object libraries of its
# resources (<target>_resources_<n>): those wait for the header too.
function(qiro_pch_resource_targets dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(res IN LISTS targets)
    if(NOT res MATCHES "^(.+)_resources_[0-9]+$")
      continue()
    endif()
    set(owner ${CMAKE_MATCH_1})
    if(TARGET ${owner})
      get_target_property(variant ${owner} QIRO_PCH_VARIANT)
      if(variant)
        add_dependencies(${res} qiro_pch_${variant})
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    qiro_pch_resource_targets(${sub})
  endforeach()
endfunction()

function(qiro_pch_finish)
  get_property(tests GLOBAL PROPERTY QIRO_PCH_TESTS)
  foreach(test IN LISTS tests)
    qiro_linked_qt_modules(${test} modules)
    get_target_property(harness ${test} QIRO_USES_HARNESS)
    if(harness AND "Widgets" IN_LIST modules)
      qiro_pch_apply(${test} test_app)
    elseif("Widgets" IN_LIST modules)
      qiro_pch_apply(${test} test_widgets)
    elseif("Gui" IN_LIST modules)
      qiro_pch_apply(${test} test_gui)
    else()
      qiro_pch_apply(${test} test_core)
    endif()
  endforeach()
  qiro_pch_resource_targets(${CMAKE_SOURCE_DIR})
endfunction()

if(QIRO_PCH_ACTIVE)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qiro_pch_finish)
endif()
