# libFuzzer harnesses (fuzz/, `make fuzz`) build in a folder of their own with
# clang: every library is compiled with coverage for libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer; only the harnesses link libFuzzer's main.
# The normal build never sees any of this.
option(QIRO_FUZZ "Build the libFuzzer harnesses in fuzz/ (clang; use a separate build folder)" OFF)
if(QIRO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QIRO_FUZZ needs clang for libFuzzer: configure with CC=clang-16 CXX=clang++-16")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
