# Hardening of the Windows DLL: it parses whatever file the user opens, inside
# the player's process, so the plug-in and the decoder (the profile's
# training copy too, so that the profile fits the code it is used on) get
# what Debian's build flags give the same libraries, plus the PE flags that
# fit a 32-bit DLL. bench/run --variants shows its cost against the same
# build without it.
# Input: WIN32. Three lists, empty when PLUGIN_HARDENING is off:
#   HARDENING_COMPILE_OPTIONS   every object of the DLL and of the decoder
#   HARDENING_LINK_OPTIONS      every program or DLL that links the decoder
#   HARDENING_DLL_LINK_OPTIONS  the DLL's PE flags
include_guard(GLOBAL)

option(PLUGIN_HARDENING "Build the DLL and its decoder with the stack protector and checked copies" ON)
set(HARDENING_COMPILE_OPTIONS)
set(HARDENING_LINK_OPTIONS)
set(HARDENING_DLL_LINK_OPTIONS)
if(NOT WIN32 OR NOT PLUGIN_HARDENING)
  return()
endif()

# -fstack-protector-strong: a random guard word below the return address of
#   every function with a local array or a local whose address escapes,
#   checked before it returns.
# -D_FORTIFY_SOURCE=2: mingw-w64's headers check memcpy, memset, strcpy and
#   the like into objects of known size (level 3 is level 2 in mingw-w64 10).
# -Werror=format-security: no printf-style call with a format that is not a
#   literal.
# Their support (__stack_chk_fail, __chk_fail, __memcpy_chk...) is GCC's
# libssp, which the driver adds when it links with the protector; -static
# takes libssp.a rather than libssp-0.dll. It seeds the guard with
# CryptGenRandom, which is why the DLL imports ADVAPI32.
set(HARDENING_COMPILE_OPTIONS -fstack-protector-strong -D_FORTIFY_SOURCE=2 -Wformat
    -Werror=format-security)
set(HARDENING_LINK_OPTIONS -fstack-protector-strong)

# PE flags (GNU ld 2.40):
#   --dynamicbase, --enable-reloc-section: ASLR, with the base relocations
#     the loader needs to move the image; ld's defaults today, stated so
#     that no change of default drops them.
#   --nxcompat: DEP.
#   --no-seh: no frame handler in the image may be dispatched, so an
#     overwritten handler record on the stack cannot point into it. GNU ld
#     writes no SafeSEH table for i686; this is what SafeSEH gives an image
#     that has no handlers, and this one registers none (the package test
#     checks that no code touches the handler chain at %fs:0).
#   --disable-runtime-pseudo-reloc: no references to imported data left
#     for the start-up code to patch at load time, which it does by making
#     the pages that hold them writable for a while.
# Left out:
#   --high-entropy-va: 64-bit images only (ld for i686 has no such option).
#   --tsaware: the loader reads it from executables only.
#   --forceinteg: the loader would refuse the DLL unless it is signed.
#   --guard-cf (CFG) and SafeSEH tables: GNU ld cannot make them for i686;
#     the image has no load configuration directory.
#   -fcf-protection: Windows has no control-flow enforcement for 32-bit code.
#   -fstack-clash-protection: code for Windows already probes each page of a
#     frame larger than one page and of each alloca (___chkstk_ms).
#   Read-only import table (RELRO, BIND_NOW): GNU ld has no such option;
#     the import address table stays writable.
set(HARDENING_DLL_LINK_OPTIONS -Wl,--dynamicbase -Wl,--enable-reloc-section -Wl,--nxcompat
    -Wl,--no-seh -Wl,--disable-runtime-pseudo-reloc)
