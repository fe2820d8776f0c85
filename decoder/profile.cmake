# The decoder optimised with a profile: a build of the plug-in with an
# instrumented decoder (training/, added after the plug-in's core, which it
# links) plays the training files under the emulator, and the decoder proper
# is then compiled with what it recorded. The training is deterministic (one
# decoding thread, fixed input), so the build stays reproducible.
include_guard(GLOBAL)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "DECODER_PGO needs an emulator to run the training program (wine)")
endif()

set(DECODER_PROFILE_DIR ${CMAKE_BINARY_DIR}/decoder/profile)
set(DECODER_PROFILE_RECORDED ${DECODER_PROFILE_DIR}/recorded)
set(DECODER_PROFILE_USE ${DECODER_PROFILE_DIR}/use)
# Rewritten by the training only when the profile it hands on changes.
set(DECODER_PROFILE_DIGEST ${DECODER_PROFILE_DIR}/use.sha256)

# Every kind of stream the fixtures hold: rates, channel counts, qualities,
# chained links, a hole.
set(training_dir ${PROJECT_SOURCE_DIR}/tests/fixtures)
set(DECODER_PGO_TRAINING_FILES
    ${training_dir}/stereo44.ogg ${training_dir}/six48.ogg ${training_dir}/mono11.ogg
    ${training_dir}/chained.ogg ${training_dir}/damaged.ogg ${PROJECT_SOURCE_DIR}/tools/demo.ogg
    CACHE STRING "The files the decoder's profile is trained on")

# Functions the training never reached keep their normal optimisation rather
# than being compiled for size: real files reach code the fixtures do not.
# Sources the training build does not link (the encoder's) have no profile.
add_decoder_libraries("" -fprofile-use=${DECODER_PROFILE_USE} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
                      -fprofile-partial-training -Wno-missing-profile)
set_source_files_properties(${DECODER_OGG_SOURCES} ${DECODER_VORBIS_SOURCES} PROPERTIES
                            OBJECT_DEPENDS ${DECODER_PROFILE_DIGEST})
add_dependencies(ogg decoder_profile)
add_dependencies(vorbisfile decoder_profile)
