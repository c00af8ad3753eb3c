# Runs the Windows test programs (and the program itself, where a test starts
# it) under Wine: a wrapper script in the build folder, made the
# cross-compiling emulator, so CTest and GoogleTest's discovery start every
# .exe through it. Its Wine prefix (a Windows of its own) lies under the
# build folder, made on first use; its code page is Korean (949), as on a
# pharmacy's machine; Wine's own messages are silenced.
if(JC_MINGW_ARCH STREQUAL "x86_64")
  find_program(JC_WINE_LOADER NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
else()
  find_program(JC_WINE_LOADER NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
endif()
find_program(JC_WINESERVER NAMES wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT JC_WINE_LOADER OR NOT JC_WINESERVER)
  message(WARNING "Wine is missing (scripts/install-windows-deps.sh): the Windows tests cannot run")
  return()
endif()

# The 32-bit Wine does not start on a machine whose kernel runs no 32-bit
# code; such a machine builds the 32-bit tests for a machine that runs them
# (scripts/test-win32-guest.sh): they are listed when CTest runs there, not
# after they are built, and their prefixes are made there.
# The 64-bit Wine is taken to start: a slow start here must not turn its
# tests into tests for elsewhere.
set(JC_WINE_STARTS 0)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  execute_process(COMMAND ${JC_WINE_LOADER} --version RESULT_VARIABLE JC_WINE_STARTS
                  OUTPUT_QUIET ERROR_QUIET TIMEOUT 60)
endif()
if(JC_WINE_STARTS EQUAL 0)
  set(JC_WINE_RUNS_HERE ON)
else()
  set(JC_WINE_RUNS_HERE OFF)
  message(STATUS "${JC_WINE_LOADER} does not start here: the tests are built to run elsewhere")
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

set(JC_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(JC_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
file(WRITE ${JC_WINE_RUN} "#!/bin/sh
# Made by cmake/WineEmulator.cmake: runs a Windows program under Wine.
export WINEPREFIX='${JC_WINE_PREFIX}'
export WINELOADER='${JC_WINE_LOADER}'
export WINESERVER='${JC_WINESERVER}'
export WINEDEBUG=-all
# No Mono or Gecko installer when the prefix is made.
export WINEDLLOVERRIDES='mscoree,mshtml='
if [ ! -f \"$WINEPREFIX/.made\" ]; then
  # The first program makes the prefix; the others wait for it.
  flock \"$WINEPREFIX.lock\" sh -c '[ -f \"$WINEPREFIX/.made\" ] || { \"$WINELOADER\" wineboot -i >/dev/null 2>&1; \"$WINESERVER\" -w; touch \"$WINEPREFIX/.made\"; }'
fi
[ \"$1\" = --prefix-only ] && exit 0
# One Wine server for the prefix, kept 30 s after its last program: each
# test program then starts in well under a second instead of starting the
# prefix's services again. Whoever finds no server starts it, and the
# services with it, under the lock and with no file of the caller open: a
# service lives as long as the server, and one started by the test program
# itself would hold that program's output pipe open, so that a reader
# waiting for its end (the test discovery, CTest) would wait for the server.
# For the same reason the lock's own descriptor is closed for the command
# (-o): the server would otherwise hold the lock until it ends.
# A server that is running may be about to end: 30 s after its last program
# it stops its services and exits, and a program started then finds none
# and starts the next server itself, services and its output pipe with it
# (the reader then waits 30 s more, and the next program meets the same
# end). So a short program (cmd.exe) is run under the lock, with no file of
# the caller, unless a program was started through here less than 20 s ago:
# the server then lives at least 10 s more. The program itself starts at
# once after it.
flock -o \"$WINEPREFIX.lock\" sh -c 'if \"$WINESERVER\" -p30 </dev/null >/dev/null 2>&1 || [ -z \"$(find \"$WINEPREFIX/.started\" -newermt \"20 seconds ago\" 2>/dev/null)\" ]; then \"$WINELOADER\" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1; fi; touch \"$WINEPREFIX/.started\"'
exec env LANG=ko_KR.UTF-8 LC_ALL=ko_KR.UTF-8 \"$WINELOADER\" \"$@\"
")
file(CHMOD ${JC_WINE_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${JC_WINE_RUN})

# The prefix is made once, as a build step of its own (it takes a minute or
# two), before any test program is started to list its tests.
if(JC_WINE_RUNS_HERE)
  add_custom_command(OUTPUT ${JC_WINE_PREFIX}/.made COMMAND ${JC_WINE_RUN} --prefix-only
                     COMMENT "Making the Wine prefix for the tests")
  add_custom_target(jc_wine_prefix DEPENDS ${JC_WINE_PREFIX}/.made)
else()
  add_custom_target(jc_wine_prefix)
endif()

# Programs with a window run in a prefix of their own, a copy of the one
# above made once: there "맑은 고딕" (and the Korean system fonts the window
# font links to) is replaced by Nanum Gothic from Debian's fonts-nanum, so
# Hangul renders as on a pharmacy's PC. Its wineserver (and with it Wine's
# desktop process, which holds the display the first window opened on) is
# ended with `wine-run-gui --end` once the virtual display goes. Tests that
# use it run one at a time (RESOURCE_LOCK wine_gui_prefix).
set(JC_WINE_GUI_PREFIX ${CMAKE_BINARY_DIR}/wineprefix-gui)
set(JC_WINE_GUI_RUN ${CMAKE_BINARY_DIR}/wine-run-gui)
file(WRITE ${JC_WINE_GUI_RUN} "#!/bin/sh
# Made by cmake/WineEmulator.cmake: runs a Windows program with a window under
# Wine, on the display DISPLAY names.
#   wine-run-gui --prefix-only   makes the prefix
#   wine-run-gui --end           ends every process of the prefix
#   wine-run-gui --wait          waits until every process of the prefix ended
export WINEPREFIX='${JC_WINE_GUI_PREFIX}'
export WINELOADER='${JC_WINE_LOADER}'
export WINESERVER='${JC_WINESERVER}'
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml='
export LANG=ko_KR.UTF-8 LC_ALL=ko_KR.UTF-8
if [ \"$1\" = --end ]; then exec \"$WINESERVER\" -k; fi
if [ \"$1\" = --wait ]; then exec \"$WINESERVER\" -w; fi
if [ ! -f \"$WINEPREFIX/.made\" ]; then
  flock \"$WINEPREFIX.lock\" sh -c '[ -f \"$WINEPREFIX/.made\" ] || sh \"${PROJECT_SOURCE_DIR}/cmake/wine-gui-prefix.sh\" \"${JC_WINE_RUN}\" \"${JC_WINE_PREFIX}\"'
fi
[ \"$1\" = --prefix-only ] && exit 0
exec \"$WINELOADER\" \"$@\"
")
file(CHMOD ${JC_WINE_GUI_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(JC_WINE_RUNS_HERE)
  add_custom_command(OUTPUT ${JC_WINE_GUI_PREFIX}/.made COMMAND ${JC_WINE_GUI_RUN} --prefix-only
                     DEPENDS ${JC_WINE_PREFIX}/.made COMMENT "Making the Wine prefix for the window's tests")
  add_custom_target(jc_wine_gui_prefix DEPENDS ${JC_WINE_GUI_PREFIX}/.made)
else()
  add_custom_target(jc_wine_gui_prefix)
endif()
