# libogg and libvorbis/libvorbisfile built from Debian's source packages with
# our patches (the patched copy: sources.cmake) and linked statically:
# Vorbis::vorbisfile of every build (CMakeLists.txt). In the sanitizer and
# fuzz builds the preset's instrumentation covers the decoder too: the
# fuzzer sees coverage inside it, and AddressSanitizer and
# UndefinedBehaviorSanitizer check it (ubsan.supp names the reports the
# library is known to make and why they are harmless). The profile the
# win32 build compiles the decoder with is made and applied in profile/.
# Inputs: CMAKE_C_FLAGS (the preset's -fsanitize=), HARDENING_COMPILE_OPTIONS
# (cmake/hardening.cmake), and sources.cmake's own.
# What it sets for others:
#   DECODER_SHIPPED_C_FLAGS  the flags the released DLL's decoder is compiled
#                            with (also in the cache, for bench/run)
#   DECODER_C_FLAGS          this build's choice of them (cache)
#   DECODER_COMPILE_FLAGS    the list every copy of the decoder is compiled
#                            with: DECODER_C_FLAGS plus what the build adds
#   DECODER_UBSAN_SUPPRESSIONS, DECODER_PLUGIN_COMPILE_OPTIONS,
#   DECODER_PLUGIN_LINK_OPTIONS, add_decoder_libraries(), and the targets
#   ogg and vorbisfile
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)

# The decoder decides most of the plug-in's speed; bench/run --variants
# times each choice of flags (docs/benchmark.md has the figures). SSE2 is
# required of the CPU (any since 2001; the plug-in's conversion needs it too).
set(DECODER_SHIPPED_C_FLAGS "-O3 -msse2 -mfpmath=sse -ffast-math" CACHE INTERNAL
    "Compiler flags for libogg and libvorbis in the released DLL")
if(CMAKE_C_FLAGS MATCHES "-fsanitize=")
  # Optimised as Debian builds it, so that the sanitizer suites decode at
  # about their old speed whatever the preset's build type.
  set(decoder_default_flags "-O2")
else()
  set(decoder_default_flags "${DECODER_SHIPPED_C_FLAGS}")
endif()
set(DECODER_C_FLAGS "${decoder_default_flags}" CACHE STRING "Compiler flags for libogg and libvorbis")
separate_arguments(DECODER_COMPILE_FLAGS UNIX_COMMAND "${DECODER_C_FLAGS}")
if(CMAKE_C_FLAGS MATCHES "-fsanitize=[^ ]*undefined")
  # The kinds of report that ubsan.supp names must be recoverable to be
  # suppressed; any report it does not name still stops the run
  # (halt_on_error, cmake/sanitizer_runtime.cmake).
  list(APPEND DECODER_COMPILE_FLAGS -fsanitize-recover=shift,pointer-overflow)
  set(DECODER_UBSAN_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/ubsan.supp)
endif()

# Link-time optimisation across libogg, libvorbis and the plug-in: with the
# profile it inlines the bit reader into the codebook decode. The objects,
# the plug-in's too, stay fat so that what links without it (the tests, the
# profile's training build) still links; the link reports a false alarm in
# libogg's lacing realloc, whose size the caller bounds.
option(DECODER_LTO "Optimise the decoder and the plug-in together at link time" OFF)
set(DECODER_PLUGIN_COMPILE_OPTIONS)
set(DECODER_PLUGIN_LINK_OPTIONS)
if(DECODER_LTO)
  list(APPEND DECODER_COMPILE_FLAGS -flto=auto -ffat-lto-objects)
  set(DECODER_PLUGIN_COMPILE_OPTIONS -flto=auto -ffat-lto-objects)
  set(DECODER_PLUGIN_LINK_OPTIONS ${DECODER_COMPILE_FLAGS} ${HARDENING_COMPILE_OPTIONS}
      -Wno-alloc-size-larger-than)
endif()

# add_decoder_libraries(SUFFIX FLAG...): the static libraries ogg${SUFFIX} and
# vorbisfile${SUFFIX} of the patched copy, compiled with
# DECODER_COMPILE_FLAGS and the hardening plus FLAG...
function(add_decoder_libraries suffix)
  set(flags ${DECODER_COMPILE_FLAGS} ${HARDENING_COMPILE_OPTIONS} ${ARGN} -w)
  add_library(ogg${suffix} STATIC ${DECODER_OGG_SOURCES})
  # Before any system copy of the headers, which the native build may have.
  target_include_directories(ogg${suffix} SYSTEM BEFORE PUBLIC ${DECODER_INCLUDE_DIRS})
  target_compile_options(ogg${suffix} PRIVATE ${flags})

  add_library(vorbisfile${suffix} STATIC ${DECODER_VORBIS_SOURCES})
  target_include_directories(vorbisfile${suffix} SYSTEM BEFORE PUBLIC ${DECODER_INCLUDE_DIRS}
                             PRIVATE ${DECODER_VORBIS_LIB_DIR})
  target_compile_options(vorbisfile${suffix} PRIVATE ${flags})
  # The API layer computes the times and bit rates the host is shown (and a
  # bit rate of a stream without audio from a division by zero): exact IEEE
  # arithmetic there, whatever the flags allow the signal processing.
  set_source_files_properties(${DECODER_VORBIS_LIB_DIR}/vorbisfile.c PROPERTIES
                              COMPILE_OPTIONS -fno-fast-math)
  target_link_libraries(vorbisfile${suffix} PUBLIC ogg${suffix})
endfunction()

add_decoder_libraries("")
add_library(Vorbis::vorbisfile ALIAS vorbisfile)
