# Builds libogg and libvorbis/libvorbisfile for the target from Debian's
# source packages with our fixes (decoder_sources.cmake) and links them
# statically.
include(${CMAKE_CURRENT_LIST_DIR}/decoder_sources.cmake)

# Flags for the decoder itself: it decides most of the plug-in's speed.
# Measured by bench/run --variants (10 min stereo q5 under Wine, pinned
# processors, through the plug-in): against -O2 with x87 arithmetic, SSE2 with
# -O3 -ffast-math decodes 1.42x as fast, adding the profile and link-time
# optimisation below 1.55x; PCM within 1 LSB of both -O2 and Debian's native
# library on every fixture. The SSE2 coupling patch in decoder_patches/ adds
# about 1.15x more (plughost.exe from start to exit: 1.38x the -O2 build's
# time without it, 1.69x with it), PCM unchanged. SSE2 is required of the CPU (any since 2001; the
# plug-in's conversion needs it too).
set(DECODER_C_FLAGS "-O3 -msse2 -mfpmath=sse -ffast-math" CACHE STRING
    "Compiler flags for libogg and libvorbis")
separate_arguments(decoder_flags UNIX_COMMAND "${DECODER_C_FLAGS}")

# Link-time optimisation across libogg, libvorbis and the plug-in: with the
# profile it inlines the bit reader into the codebook decode. The objects
# stay fat so that programs linked without it (the tests) still link; the
# link reports a false alarm in libogg's lacing realloc, whose size the
# caller bounds.
option(DECODER_LTO "Optimise the decoder and the plug-in together at link time" OFF)
set(DECODER_PLUGIN_LINK_OPTIONS)
if(DECODER_LTO)
  list(APPEND decoder_flags -flto=auto -ffat-lto-objects)
  set(DECODER_PLUGIN_LINK_OPTIONS ${decoder_flags} -Wno-alloc-size-larger-than)
endif()

# Profile-guided optimisation: an instrumented copy of the decoder is trained
# on the fixtures under the emulator (decoder_profile.cmake) before the
# decoder proper is compiled with the profile.
option(DECODER_PGO "Optimise the decoder with a profile trained on the fixtures" OFF)

# add_decoder_libraries(SUFFIX FLAG...): the static libraries ogg${SUFFIX} and
# vorbisfile${SUFFIX}, compiled with the decoder flags plus FLAG...
function(add_decoder_libraries suffix)
  set(flags ${decoder_flags} ${ARGN} -w)
  add_library(ogg${suffix} STATIC ${DECODER_OGG_SOURCES})
  target_include_directories(ogg${suffix} SYSTEM PUBLIC ${DECODER_INCLUDE_DIRS})
  target_compile_options(ogg${suffix} PRIVATE ${flags})

  add_library(vorbisfile${suffix} STATIC ${DECODER_VORBIS_SOURCES})
  target_include_directories(vorbisfile${suffix} SYSTEM PUBLIC ${DECODER_INCLUDE_DIRS}
                             PRIVATE ${DECODER_VORBIS_LIB_DIR})
  target_compile_options(vorbisfile${suffix} PRIVATE ${flags})
  # The API layer computes the times and bit rates the host is shown (and a
  # bit rate of a stream without audio from a division by zero): exact IEEE
  # arithmetic there, whatever the flags allow the signal processing.
  set_source_files_properties(${DECODER_VORBIS_LIB_DIR}/vorbisfile.c PROPERTIES
                              COMPILE_OPTIONS -fno-fast-math)
  target_link_libraries(vorbisfile${suffix} PUBLIC ogg${suffix})
endfunction()

if(DECODER_PGO)
  include(${CMAKE_CURRENT_LIST_DIR}/decoder_profile.cmake)
else()
  add_decoder_libraries("")
endif()
add_library(Vorbis::vorbisfile ALIAS vorbisfile)
