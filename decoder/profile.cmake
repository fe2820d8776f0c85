# The decoder optimised with a profile: an instrumented copy
# (decoder/training) decodes the fixtures under the emulator, and the
# decoder proper is then compiled with what it recorded. Training is
# deterministic (one thread, fixed input), so the build stays reproducible.
include_guard(GLOBAL)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "DECODER_PGO needs an emulator to run the training program (wine)")
endif()

set(DECODER_PROFILE_DIR ${CMAKE_BINARY_DIR}/decoder/profile)
set(DECODER_PROFILE_RECORDED ${DECODER_PROFILE_DIR}/recorded)
set(DECODER_PROFILE_USE ${DECODER_PROFILE_DIR}/use)
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/training ${CMAKE_BINARY_DIR}/decoder/training)

# Every kind of stream the fixtures hold: rates, channel counts, qualities,
# chained links, a hole; several rounds so that one file's warm-up counts less.
set(training_dir ${PROJECT_SOURCE_DIR}/tests/fixtures)
set(DECODER_PGO_TRAINING_FILES
    ${training_dir}/stereo44.ogg ${training_dir}/six48.ogg ${training_dir}/mono11.ogg
    ${training_dir}/chained.ogg ${training_dir}/damaged.ogg ${PROJECT_SOURCE_DIR}/tools/demo.ogg
    CACHE STRING "The files the decoder's profile is trained on")
set(training_files ${DECODER_PGO_TRAINING_FILES})
set(profile_stamp ${DECODER_PROFILE_DIR}/trained.stamp)
add_custom_command(OUTPUT ${profile_stamp}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${DECODER_PROFILE_RECORDED} ${DECODER_PROFILE_USE}
  COMMAND ${CMAKE_COMMAND} -E env WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix
          ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:decoder_training> 3 ${training_files}
  COMMAND ${CMAKE_COMMAND} -DRECORDED=${DECODER_PROFILE_RECORDED} -DUSE=${DECODER_PROFILE_USE}
          -DBINARY_DIR=${CMAKE_BINARY_DIR} "-DOBJECTS=$<TARGET_OBJECTS:ogg>;$<TARGET_OBJECTS:vorbisfile>"
          -P ${CMAKE_CURRENT_LIST_DIR}/profile_names.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${profile_stamp}
  DEPENDS decoder_training ${training_files} ${CMAKE_CURRENT_LIST_DIR}/profile_names.cmake
  COMMENT "Training the decoder's profile on the fixtures"
  VERBATIM)
add_custom_target(decoder_profile DEPENDS ${profile_stamp})

# Functions the training never reached keep their normal optimisation rather
# than being compiled for size: real files reach code the fixtures do not.
# Sources the training program does not link (the encoder's) have no profile.
add_decoder_libraries("" -fprofile-use=${DECODER_PROFILE_USE} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
                      -fprofile-partial-training -Wno-missing-profile)
set_source_files_properties(${DECODER_OGG_SOURCES} ${DECODER_VORBIS_SOURCES} PROPERTIES
                            OBJECT_DEPENDS ${profile_stamp})
add_dependencies(ogg decoder_profile)
add_dependencies(vorbisfile decoder_profile)
