# The decoder's patched copy: Debian's source packages of libogg and
# libvorbis (fetched into third_party/ by scripts/fetch_sources.sh, Debian's
# patches applied), plus our patches in patches/ here: fixes for faults found
# by fuzzing and the speed changes (codebook lookup tables, SSE2 inverse MDCT
# and channel coupling). Every build that compiles the decoder itself takes
# its sources from here.
# Input: PLUGIN_BUILD_FUZZ, for the copy without the speed patches that the
# fuzz target compares with.
# What it sets for others: OGG_SOURCE_DIR, VORBIS_SOURCE_DIR, DECODER_PATCHES
# (the patches applied, in order), DECODER_OGG_DIR (the patched libogg's
# root), DECODER_INCLUDE_DIRS, DECODER_OGG_SOURCES,
# DECODER_VORBIS_LIB_DIR, DECODER_VORBIS_SOURCE_NAMES, DECODER_VORBIS_SOURCES,
# and with PLUGIN_BUILD_FUZZ DECODER_STOCK_LIB_DIR.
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

# Patched copies of libogg's and libvorbis's sources in decoder/ of the
# build: a patch whose file name starts with libogg- applies to libogg,
# every other one to libvorbis.
file(GLOB DECODER_PATCHES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/patches/*.patch)
# Leaving one out measures what it does (bench/run --variants).
set(DECODER_PATCHES_LEFT_OUT "" CACHE STRING
    "File names of patches in decoder/patches/ that this build does not apply")
foreach(left_out ${DECODER_PATCHES_LEFT_OUT})
  set(left_out_path ${CMAKE_CURRENT_LIST_DIR}/patches/${left_out})
  if(NOT left_out_path IN_LIST DECODER_PATCHES)
    message(FATAL_ERROR "DECODER_PATCHES_LEFT_OUT: no patch ${left_out} in decoder/patches/")
  endif()
  list(REMOVE_ITEM DECODER_PATCHES ${left_out_path})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DECODER_PATCHES}
             ${OGG_SOURCE_DIR}/debian/changelog ${VORBIS_SOURCE_DIR}/debian/changelog)
set(ogg_patches ${DECODER_PATCHES})
list(FILTER ogg_patches INCLUDE REGEX "/libogg-[^/]*$")
set(vorbis_patches ${DECODER_PATCHES})
list(FILTER vorbis_patches EXCLUDE REGEX "/libogg-[^/]*$")

# make_patched_copy(COPY SOURCE FOLDERS PATCH...): the folders FOLDERS (a
# list) of the source package at SOURCE, with PATCH... applied from the
# package's root (-p1), in decoder/COPY/ of the build. The copy is remade
# only when what it is made of changes: the source package's release and
# the patches applied, by content, in order. Files that come out as they
# were keep their time, so that only what changed is compiled again.
function(make_patched_copy copy source folders)
  file(STRINGS ${source}/debian/changelog release LIMIT_COUNT 1)
  set(patched_from "${release}\n")
  set(patch_names)
  foreach(patch_file ${ARGN})
    file(SHA256 ${patch_file} patch_hash)
    get_filename_component(patch_name ${patch_file} NAME)
    string(APPEND patched_from "${patch_hash}  ${patch_name}\n")
    list(APPEND patch_names ${patch_name})
  endforeach()
  set(decoder_patched ${CMAKE_BINARY_DIR}/decoder/${copy})
  set(patched_stamp ${CMAKE_BINARY_DIR}/decoder/${copy}.made-from)
  set(made_from "")
  if(EXISTS ${patched_stamp})
    file(READ ${patched_stamp} made_from)
  endif()
  list(GET folders 0 first_folder)
  list(LENGTH patch_names patch_count)
  if(made_from STREQUAL patched_from AND EXISTS ${decoder_patched}/${first_folder})
    message(STATUS "${copy}: ${patch_count} patches, up to date")
  else()
    list(JOIN patch_names ", " patch_list)
    message(STATUS "${copy}: patching with ${patch_list}")
    set(staging ${CMAKE_BINARY_DIR}/decoder/${copy}.new)
    file(REMOVE_RECURSE ${staging})
    foreach(folder ${folders})
      file(COPY ${source}/${folder} DESTINATION ${staging})
    endforeach()
    foreach(patch_file ${ARGN})
      execute_process(COMMAND patch -s -p1 -i ${patch_file} WORKING_DIRECTORY ${staging}
                      RESULT_VARIABLE patch_result)
      if(NOT patch_result EQUAL 0)
        message(FATAL_ERROR "cannot apply ${patch_file} to ${source}")
      endif()
    endforeach()
    file(GLOB_RECURSE staged RELATIVE ${staging} ${staging}/*)
    foreach(name ${staged})
      file(SHA256 ${staging}/${name} new_hash)
      set(old_hash "")
      if(EXISTS ${decoder_patched}/${name})
        file(SHA256 ${decoder_patched}/${name} old_hash)
      endif()
      if(NOT new_hash STREQUAL old_hash)
        get_filename_component(directory ${decoder_patched}/${name} DIRECTORY)
        file(COPY ${staging}/${name} DESTINATION ${directory})
        file(TOUCH ${decoder_patched}/${name})  # newer than what was compiled from the old one
      endif()
    endforeach()
    file(REMOVE_RECURSE ${staging})
    file(WRITE ${patched_stamp} "${patched_from}")
  endif()
endfunction()

make_patched_copy(libogg ${OGG_SOURCE_DIR} "src;include" ${ogg_patches})
set(DECODER_OGG_DIR ${CMAKE_BINARY_DIR}/decoder/libogg)
make_patched_copy(libvorbis ${VORBIS_SOURCE_DIR} lib ${vorbis_patches})
set(DECODER_VORBIS_LIB_DIR ${CMAKE_BINARY_DIR}/decoder/libvorbis/lib)

# The patches that change only speed. The fuzz target holds the decoder to a
# copy with every other patch but none of these (fuzz/CMakeLists.txt): the
# fixes stay, since without them the copy itself crashes on their inputs.
set(DECODER_SPEED_PATCHES codebook-decode-table.patch mapping0-sse2-coupling.patch
    mdct-sse2-inverse.patch)
if(PLUGIN_BUILD_FUZZ)
  set(stock_patches ${vorbis_patches})
  foreach(speed ${DECODER_SPEED_PATCHES})
    if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/patches/${speed})
      message(FATAL_ERROR "DECODER_SPEED_PATCHES: no patch ${speed} in decoder/patches/")
    endif()
    list(REMOVE_ITEM stock_patches ${CMAKE_CURRENT_LIST_DIR}/patches/${speed})
  endforeach()
  make_patched_copy(libvorbis-stock ${VORBIS_SOURCE_DIR} lib ${stock_patches})
  set(DECODER_STOCK_LIB_DIR ${CMAKE_BINARY_DIR}/decoder/libvorbis-stock/lib)
endif()
set(DECODER_INCLUDE_DIRS ${DECODER_OGG_DIR}/include ${VORBIS_SOURCE_DIR}/include ${DECODER_GENERATED_DIR})
set(DECODER_OGG_SOURCES ${DECODER_OGG_DIR}/src/bitwise.c ${DECODER_OGG_DIR}/src/framing.c)
set(DECODER_VORBIS_SOURCE_NAMES
  mdct.c smallft.c block.c envelope.c window.c lsp.c lpc.c analysis.c synthesis.c psy.c
  info.c floor1.c floor0.c res0.c mapping0.c registry.c codebook.c sharedbook.c lookup.c
  bitrate.c vorbisfile.c)
list(TRANSFORM DECODER_VORBIS_SOURCE_NAMES PREPEND ${DECODER_VORBIS_LIB_DIR}/
     OUTPUT_VARIABLE DECODER_VORBIS_SOURCES)
