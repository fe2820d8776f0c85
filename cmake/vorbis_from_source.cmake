# Builds libogg and libvorbis/libvorbisfile for the target from Debian's
# source packages (fetched into third_party/ by scripts/fetch_sources.sh) and
# links them statically.
set(OGG_VERSION_EXPECTED 1.3.5)
set(VORBIS_VERSION_EXPECTED 1.3.7)
set(THIRD_PARTY_DIR ${PROJECT_SOURCE_DIR}/third_party)
set(OGG_SOURCE_DIR ${THIRD_PARTY_DIR}/libogg-${OGG_VERSION_EXPECTED})
set(VORBIS_SOURCE_DIR ${THIRD_PARTY_DIR}/libvorbis-${VORBIS_VERSION_EXPECTED})

function(check_source_version directory package expected)
  if(NOT EXISTS ${directory}/debian/changelog)
    file(GLOB found LIST_DIRECTORIES true ${THIRD_PARTY_DIR}/${package}-*)
    message(FATAL_ERROR
      "${package} ${expected} source not found at ${directory} (found: ${found}). "
      "Run scripts/fetch_sources.sh; this build expects exactly ${package} ${expected}.")
  endif()
  file(STRINGS ${directory}/debian/changelog first_line LIMIT_COUNT 1)
  if(NOT first_line MATCHES "^${package} \\(${expected}-")
    message(FATAL_ERROR "${package}: expected version ${expected}, found '${first_line}'")
  endif()
endfunction()

check_source_version(${OGG_SOURCE_DIR} libogg ${OGG_VERSION_EXPECTED})
check_source_version(${VORBIS_SOURCE_DIR} libvorbis ${VORBIS_VERSION_EXPECTED})

# Flags for the decoder itself: it decides most of the plug-in's speed.
# Measured by bench/run --variants: SSE2 arithmetic and -O3 with -ffast-math
# decode about 1.4-1.5x as fast as -O2 (x87) under Wine, PCM within 1 LSB of
# both -O2 and Debian's native library on every fixture. SSE2 is required of
# the CPU (any since 2001; the plug-in's conversion needs it too).
set(decoder_default_flags "-O3 -msse2 -mfpmath=sse -ffast-math")
# A build folder configured before the default changed keeps following the
# default; a value given on purpose (-DDECODER_C_FLAGS=...) stays.
if(DEFINED CACHE{DECODER_DEFAULT_FLAGS_SEEN})
  set(decoder_seen_flags "${DECODER_DEFAULT_FLAGS_SEEN}")
elseif(EXISTS ${CMAKE_BINARY_DIR}/CMakeCache.txt)
  set(decoder_seen_flags "-O2")
endif()
if(NOT DEFINED CACHE{DECODER_C_FLAGS} OR
   (DEFINED decoder_seen_flags AND "${DECODER_C_FLAGS}" STREQUAL "${decoder_seen_flags}"))
  set(DECODER_C_FLAGS "${decoder_default_flags}" CACHE STRING
      "Compiler flags for libogg and libvorbis" FORCE)
endif()
set(DECODER_DEFAULT_FLAGS_SEEN "${decoder_default_flags}" CACHE INTERNAL "")
separate_arguments(decoder_flags UNIX_COMMAND "${DECODER_C_FLAGS}")

# Link-time optimisation across libogg, libvorbis and the plug-in. The
# objects stay fat so that programs linked without it (the tests) still link.
option(DECODER_LTO "Optimise the decoder and the plug-in together at link time" OFF)
set(DECODER_PLUGIN_LINK_OPTIONS)
if(DECODER_LTO)
  list(APPEND decoder_flags -flto=auto -ffat-lto-objects)
  set(DECODER_PLUGIN_LINK_OPTIONS ${decoder_flags})
endif()

set(INCLUDE_INTTYPES_H 1)
set(INCLUDE_STDINT_H 1)
set(INCLUDE_SYS_TYPES_H 1)
set(SIZE16 int16_t)
set(USIZE16 uint16_t)
set(SIZE32 int32_t)
set(USIZE32 uint32_t)
set(SIZE64 int64_t)
set(USIZE64 uint64_t)
configure_file(${OGG_SOURCE_DIR}/include/ogg/config_types.h.in
               ${CMAKE_BINARY_DIR}/generated/ogg/config_types.h @ONLY)

add_library(ogg STATIC ${OGG_SOURCE_DIR}/src/bitwise.c ${OGG_SOURCE_DIR}/src/framing.c)
target_include_directories(ogg SYSTEM PUBLIC ${OGG_SOURCE_DIR}/include ${CMAKE_BINARY_DIR}/generated)
target_compile_options(ogg PRIVATE ${decoder_flags} -w)

set(vorbis_sources
  mdct.c smallft.c block.c envelope.c window.c lsp.c lpc.c analysis.c synthesis.c psy.c
  info.c floor1.c floor0.c res0.c mapping0.c registry.c codebook.c sharedbook.c lookup.c
  bitrate.c vorbisfile.c)
list(TRANSFORM vorbis_sources PREPEND ${VORBIS_SOURCE_DIR}/lib/)
add_library(vorbisfile STATIC ${vorbis_sources})
target_include_directories(vorbisfile SYSTEM PUBLIC ${VORBIS_SOURCE_DIR}/include
                           PRIVATE ${VORBIS_SOURCE_DIR}/lib)
target_compile_options(vorbisfile PRIVATE ${decoder_flags} -w)
# The API layer computes the times and bit rates the host is shown (and a
# bit rate of a stream without audio from a division by zero): exact IEEE
# arithmetic there, whatever the flags allow the signal processing.
set_source_files_properties(${VORBIS_SOURCE_DIR}/lib/vorbisfile.c PROPERTIES COMPILE_OPTIONS -fno-fast-math)
target_link_libraries(vorbisfile PUBLIC ogg)
add_library(Vorbis::vorbisfile ALIAS vorbisfile)
