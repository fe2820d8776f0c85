# The sanitizer runtimes' settings, in one place for every sanitizer build:
# the ctest runs of the native-asan, native-tsan and native-fuzz presets take
# them as test environment, and fuzz/run.sh and fuzz/replay.sh source the
# same values from ${CMAKE_BINARY_DIR}/sanitizer.env.
#   add_plugin_test(NAME name COMMAND ...) adds a test as add_test does, with
#                          these settings as its environment; every test of
#                          the project is added through it, so that none runs
#                          without the symbolizer and the suppressions
# Inputs: CMAKE_CXX_FLAGS (the preset's -fsanitize=), PLUGIN_BUILD_FUZZ, and
# DECODER_UBSAN_SUPPRESSIONS (decoder/build.cmake, included before this).
#
# UBSan's suppressions of the decoder's known reports (decoder/ubsan.supp)
# match function names, and clang's runtime names a frame only through
# llvm-symbolizer: without it a known report reads as a new one. So the
# symbolizer is found here, named explicitly, and its absence stops the
# configure with one line instead of a false report later.
include_guard(GLOBAL)

set(SANITIZER_ENVIRONMENT)

# A test that needs a value of its own appends it to its ENVIRONMENT after
# this: of two entries for one variable, ctest takes the later.
function(add_plugin_test)
  cmake_parse_arguments(PARSE_ARGV 0 test "" "NAME" "")
  add_test(${ARGN})
  if(SANITIZER_ENVIRONMENT)
    set_property(TEST ${test_NAME} APPEND PROPERTY ENVIRONMENT ${SANITIZER_ENVIRONMENT})
  endif()
endfunction()

if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  return()
endif()

if(LLVM_SYMBOLIZER AND NOT EXISTS "${LLVM_SYMBOLIZER}")
  unset(LLVM_SYMBOLIZER CACHE)  # removed since the last configure
endif()
find_program(LLVM_SYMBOLIZER NAMES llvm-symbolizer-14 llvm-symbolizer HINTS /usr/lib/llvm-14/bin)
if(NOT LLVM_SYMBOLIZER)
  message(FATAL_ERROR "llvm-symbolizer not found: sanitizer reports and suppressions need it "
                      "(Debian package llvm-14; scripts/setup.sh installs it)")
endif()

set(symbolizer "external_symbolizer_path=${LLVM_SYMBOLIZER}")
set(asan_options "${symbolizer}:detect_leaks=1:strict_string_checks=1")
set(lsan_options "${symbolizer}:print_suppressions=0")
if(NOT PLUGIN_BUILD_FUZZ)
  # Fake stacks slow the fuzzer down (fuzz/README.md); the suites can afford them.
  string(APPEND asan_options ":detect_stack_use_after_return=1")
endif()
set(ubsan_options "${symbolizer}:print_stacktrace=1:halt_on_error=1")
if(DECODER_UBSAN_SUPPRESSIONS)
  string(APPEND ubsan_options ":suppressions=${DECODER_UBSAN_SUPPRESSIONS}")
endif()
set(SANITIZER_ENVIRONMENT
  "ASAN_SYMBOLIZER_PATH=${LLVM_SYMBOLIZER}"
  "ASAN_OPTIONS=${asan_options}"
  "LSAN_OPTIONS=${lsan_options}"
  "UBSAN_OPTIONS=${ubsan_options}"
  "TSAN_OPTIONS=${symbolizer}:halt_on_error=1:second_deadlock_stack=1")

set(env_lines "# Written by cmake/sanitizer_runtime.cmake; sourced by the fuzz scripts.\n")
foreach(entry ${SANITIZER_ENVIRONMENT})
  string(REGEX MATCH "^[A-Z_]+" key "${entry}")
  string(REGEX REPLACE "^[A-Z_]+=" "" value "${entry}")
  string(APPEND env_lines "export ${key}='${value}'\n")
endforeach()
string(APPEND env_lines
  "[ -x \"$ASAN_SYMBOLIZER_PATH\" ] || { echo \"sanitizer: $ASAN_SYMBOLIZER_PATH is missing; "
  "install Debian's llvm-14 (scripts/setup.sh)\" >&2; return 1 2>/dev/null || exit 1; }\n")
file(WRITE ${CMAKE_BINARY_DIR}/sanitizer.env "${env_lines}")
