# Running the Windows build's programs on this machine, under Wine: the tests
# and the decoder's profile training, and through ${CMAKE_BINARY_DIR}/wine.env
# the scripts that run this build's programs (scripts/play.sh, bench/run).
# Each build folder has a Wine prefix of its own (wineprefix/), and Wine's
# debug output is off. Natively a program runs as it is, and all of this is
# empty.
# Input: CMAKE_CROSSCOMPILING_EMULATOR (cmake/toolchain-mingw32.cmake).
#   WINE_ENVIRONMENT       the environment such a program runs in
#   WINE_RUN               the start of a custom command that runs one
#   run_under_wine(TEST...) gives the tests named that environment, after the
#                          prefix has been made
include_guard(GLOBAL)

set(WINE_ENVIRONMENT)
set(WINE_RUN)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(WINE_ENVIRONMENT WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix)
  set(WINE_RUN ${CMAKE_COMMAND} -E env ${WINE_ENVIRONMENT} ${CMAKE_CROSSCOMPILING_EMULATOR})

  # The same for a shell: sourcing it sets the environment, names the
  # emulator in $WINE, and makes the prefix if it is missing.
  set(env_lines "# Written by cmake/wine.cmake; sourced by the scripts that run this build's programs.\n")
  foreach(entry ${WINE_ENVIRONMENT} WINE=${CMAKE_CROSSCOMPILING_EMULATOR})
    string(REGEX MATCH "^[A-Z_]+" key "${entry}")
    string(REGEX REPLACE "^[A-Z_]+=" "" value "${entry}")
    string(APPEND env_lines "export ${key}='${value}'\n")
  endforeach()
  string(APPEND env_lines "[ -d \"$WINEPREFIX\" ] || wineboot --init >/dev/null 2>&1\n")
  file(WRITE ${CMAKE_BINARY_DIR}/wine.env "${env_lines}")
endif()

function(run_under_wine)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
  endif()
  get_property(prefix_test GLOBAL PROPERTY WINE_PREFIX_TEST)
  if(NOT prefix_test)
    # Made once up front, so that tests run in parallel do not race to make it.
    add_test(NAME wine_prefix COMMAND wineboot --init)
    set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${WINE_ENVIRONMENT}")
    set_property(GLOBAL PROPERTY WINE_PREFIX_TEST wine_prefix)
  endif()
  foreach(test ${ARGN})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${WINE_ENVIRONMENT})
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED wine)
  endforeach()
endfunction()
