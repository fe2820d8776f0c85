# Copies what the training recorded for each of the training copy's objects
# to the name the decoder proper's object of the same source looks for: the
# profile file is named after the object, and the two targets' objects differ.
#   cmake -DRECORDED=dir -DUSE=dir -DBINARY_DIR=dir -DOBJECTS=list -P profile_names.cmake
file(GLOB recorded RELATIVE ${RECORDED} ${RECORDED}/*.gcda)
if(NOT recorded)
  message(FATAL_ERROR "the training recorded no profile in ${RECORDED}")
endif()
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
