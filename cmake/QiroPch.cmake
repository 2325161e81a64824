# One precompiled header (cmake/pch/qiro_pch.h: the standard library, Qt,
# QCoro, nlohmann) built once by the target qiro_pch and reused by every
# library, test and benchmark: parsing those headers is most of what each unity
# batch and each file compiled alone costs. clang only (GCC's PCH files are
# several hundred megabytes each and cannot be reused across targets with
# different flags), and off in the sanitizer and fuzz folders, whose flags
# differ from target to target.
option(QIRO_PCH "Reuse one precompiled header for the standard library, Qt, QCoro and nlohmann (clang)" ON)
set(QIRO_PCH_ACTIVE OFF)
if(QIRO_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT QIRO_SANITIZE AND NOT QIRO_FUZZ)
  set(QIRO_PCH_ACTIVE ON)
endif()

if(QIRO_PCH_ACTIVE)
  add_library(qiro_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch/qiro_pch.cpp)
  qiro_defaults(qiro_pch)
  # Only Qt6::Core is linked, so that only its -D macros enter the header: a
  # QT_WIDGETS_LIB from here would reach programs that do not link Qt Widgets.
  # The other libraries contribute their include folders alone.
  target_link_libraries(qiro_pch PUBLIC Qt6::Core)
  foreach(lib Qt6::Gui Qt6::Widgets Qt6::Network QCoro6::Core nlohmann_json::nlohmann_json)
    target_include_directories(qiro_pch SYSTEM PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  # The header's timestamp stays out of the file so the compiler cache can
  # reuse it; -pthread must match between the header and its users.
  target_compile_options(qiro_pch PRIVATE -pthread -Xclang -fno-pch-timestamp)
  target_precompile_headers(qiro_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch/qiro_pch.h)
  set_target_properties(qiro_pch PROPERTIES UNITY_BUILD OFF AUTOMOC OFF)
endif()

# Files that include glib's headers, whose members named "signals" clash with
# Qt's macro of that name, which the precompiled header defines.
set(QIRO_PCH_SKIP
  agent/src/auth/libsecret_credential_store.cpp
  app_module/core/storage/libsecret_secure_storage.cpp)

function(qiro_pch_use target)
  if(NOT QIRO_PCH_ACTIVE)
    return()
  endif()
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM qiro_pch)
  target_compile_options(${target} PRIVATE -pthread -Xclang -fno-pch-timestamp)
  # The header's include folders, so that the compiler cache can run the
  # preprocessor over a file of a target that links Qt Core alone (without
  # them it fails on <QColor> and the file is compiled uncached). Folders
  # only: no -D macro of a library the target does not link.
  foreach(lib Qt6::Gui Qt6::Widgets Qt6::Network QCoro6::Core nlohmann_json::nlohmann_json)
    target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  foreach(rel IN LISTS QIRO_PCH_SKIP)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/${rel} TARGET_DIRECTORY ${target}
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endforeach()
endfunction()
