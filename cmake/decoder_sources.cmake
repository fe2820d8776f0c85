# Debian's source packages of libogg and libvorbis (fetched into third_party/
# by scripts/fetch_sources.sh, Debian's patches applied), plus our patches in
# cmake/decoder_patches/: fixes for faults found by fuzzing and one speed
# change (the inverse channel coupling with SSE2). Every build that
# compiles the decoder itself takes its sources from here.
include_guard(GLOBAL)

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

set(INCLUDE_INTTYPES_H 1)
set(INCLUDE_STDINT_H 1)
set(INCLUDE_SYS_TYPES_H 1)
set(SIZE16 int16_t)
set(USIZE16 uint16_t)
set(SIZE32 int32_t)
set(USIZE32 uint32_t)
set(SIZE64 int64_t)
set(USIZE64 uint64_t)
set(DECODER_GENERATED_DIR ${CMAKE_BINARY_DIR}/decoder/include)
configure_file(${OGG_SOURCE_DIR}/include/ogg/config_types.h.in
               ${DECODER_GENERATED_DIR}/ogg/config_types.h @ONLY)

# A patched copy of libvorbis's lib/, made anew at each configure.
file(GLOB decoder_patches ${PROJECT_SOURCE_DIR}/cmake/decoder_patches/*.patch)
# Leaving one out measures what it does (bench/run --variants).
set(DECODER_PATCHES_LEFT_OUT "" CACHE STRING
    "File names of patches in cmake/decoder_patches/ that this build does not apply")
foreach(left_out ${DECODER_PATCHES_LEFT_OUT})
  set(left_out_path ${PROJECT_SOURCE_DIR}/cmake/decoder_patches/${left_out})
  if(NOT left_out_path IN_LIST decoder_patches)
    message(FATAL_ERROR "DECODER_PATCHES_LEFT_OUT: no patch ${left_out} in cmake/decoder_patches/")
  endif()
  list(REMOVE_ITEM decoder_patches ${left_out_path})
endforeach()
set(decoder_patched ${CMAKE_BINARY_DIR}/decoder/libvorbis)
file(REMOVE_RECURSE ${decoder_patched})
file(COPY ${VORBIS_SOURCE_DIR}/lib DESTINATION ${decoder_patched})
foreach(patch_file ${decoder_patches})
  execute_process(COMMAND patch -s -p1 -i ${patch_file} WORKING_DIRECTORY ${decoder_patched}
                  RESULT_VARIABLE patch_result)
  if(NOT patch_result EQUAL 0)
    message(FATAL_ERROR "cannot apply ${patch_file} to libvorbis ${VORBIS_VERSION_EXPECTED}")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${decoder_patches})

set(DECODER_VORBIS_LIB_DIR ${decoder_patched}/lib)
set(DECODER_INCLUDE_DIRS ${OGG_SOURCE_DIR}/include ${VORBIS_SOURCE_DIR}/include ${DECODER_GENERATED_DIR})
set(DECODER_OGG_SOURCES ${OGG_SOURCE_DIR}/src/bitwise.c ${OGG_SOURCE_DIR}/src/framing.c)
set(DECODER_VORBIS_SOURCES
  mdct.c smallft.c block.c envelope.c window.c lsp.c lpc.c analysis.c synthesis.c psy.c
  info.c floor1.c floor0.c res0.c mapping0.c registry.c codebook.c sharedbook.c lookup.c
  bitrate.c vorbisfile.c)
list(TRANSFORM DECODER_VORBIS_SOURCES PREPEND ${DECODER_VORBIS_LIB_DIR}/)
