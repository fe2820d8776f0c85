# Copies what the training recorded for each of the training build's objects
# to the name the decoder proper's object of the same source looks for: the
# profile file is named after the object, and the two targets' objects differ.
# Then writes the digest of the profile handed on, only if it changed, so
# that an unchanged profile compiles nothing again.
#   cmake -DRECORDED=dir -DUSE=dir -DDIGEST=file -DBINARY_DIR=dir -DOBJECTS=list
#         -P profile_names.cmake
file(GLOB recorded RELATIVE ${RECORDED} ${RECORDED}/*.gcda)
if(NOT recorded)
  message(FATAL_ERROR "the training recorded no profile in ${RECORDED}")
endif()
file(REMOVE_RECURSE ${USE})
file(MAKE_DIRECTORY ${USE})
set(used)
foreach(object ${OBJECTS})
  if(IS_ABSOLUTE "${object}")
    file(RELATIVE_PATH object "${BINARY_DIR}" "${object}")
  endif()
  get_filename_component(directory "${object}" DIRECTORY)
  get_filename_component(source "${object}" NAME_WLE)  # mdct.c of mdct.c.obj
  string(REPLACE "/" "#" wanted "${directory}/${source}.gcda")
  foreach(name ${recorded})
    if(name MATCHES "#${source}\\.gcda$")
      configure_file(${RECORDED}/${name} ${USE}/${wanted} COPYONLY)
      list(APPEND used ${name})
    endif()
  endforeach()
endforeach()
list(REMOVE_ITEM recorded ${used})
if(recorded)
  message(FATAL_ERROR "no object of the decoder matches the profile of ${recorded}")
endif()

file(GLOB handed_on RELATIVE ${USE} ${USE}/*.gcda)
list(SORT handed_on)
set(digest "")
foreach(name ${handed_on})
  file(SHA256 ${USE}/${name} hash)
  string(APPEND digest "${hash}  ${name}\n")
endforeach()
set(previous "")
if(EXISTS ${DIGEST})
  file(READ ${DIGEST} previous)
endif()
if(NOT digest STREQUAL previous)
  file(WRITE ${DIGEST} "${digest}")
endif()
