# The release archive users download: vorbis_input-<version>-win32.zip.
#
# The build stages the archive's files in package-stage/ of the build tree
# (target package_stage, part of the default build); cpack zips that
# directory. scripts/package.sh does both and copies the archive to dist/.
# Inputs: the targets vorbis_input and plughost; PLUGIN_YEAR,
# WINDOWS_OLDEST_MAJOR/MINOR and PLUGIN_BUILD_TESTS (CMakeLists.txt);
# PLUGIN_HARDENING (cmake/hardening.cmake); DECODER_PATCHES, OGG_SOURCE_DIR
# and VORBIS_SOURCE_DIR (decoder/sources.cmake); run_under_wine() and
# add_plugin_test() (cmake/). The staged file list is package_files.py's.
if(NOT WIN32)
  return()  # the archive is of the 32-bit Windows DLL only
endif()

find_package(Python3 3.7 REQUIRED COMPONENTS Interpreter)

set(PACKAGE_NAME_BASE ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
set(PACKAGE_STAGE_DIR ${CMAKE_BINARY_DIR}/package-stage)
set(PACKAGE_SETTINGS ${CMAKE_BINARY_DIR}/packaging/package.json)

foreach(tool STRIP OBJDUMP NM)
  if(NOT CMAKE_${tool})
    message(FATAL_ERROR "packaging: the toolchain's ${tool} tool was not found")
  endif()
endforeach()

# The mingw-w64 runtime whose code the DLL holds is the one of the Debian
# package that provides the compiler's DLL start-up object; its notices come
# from that package's copyright file. Found anew at every configure, so an
# upgraded package is noticed; the cache variables only override.
set(PACKAGE_RUNTIME_COPYRIGHT "" CACHE FILEPATH
    "Copyright file of the mingw-w64 runtime linked into the DLL (empty: ask dpkg)")
set(PACKAGE_RUNTIME_NAME "" CACHE STRING
    "Name and version of the mingw-w64 runtime package (empty: ask dpkg)")
set(package_runtime_copyright "${PACKAGE_RUNTIME_COPYRIGHT}")
set(package_runtime_name "${PACKAGE_RUNTIME_NAME}")
if(NOT package_runtime_copyright OR NOT package_runtime_name)
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=dllcrt2.o
                  OUTPUT_VARIABLE crt_object OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REAL_PATH "${crt_object}" crt_object)
  execute_process(COMMAND dpkg-query -S "${crt_object}"
                  OUTPUT_VARIABLE crt_owner RESULT_VARIABLE status ERROR_QUIET)
  string(REGEX MATCH "^[^:, ]+" runtime_package "${crt_owner}")
  if(NOT status EQUAL 0 OR NOT runtime_package)
    message(FATAL_ERROR "packaging: no Debian package owns ${crt_object}; set "
            "PACKAGE_RUNTIME_COPYRIGHT and PACKAGE_RUNTIME_NAME")
  endif()
  execute_process(COMMAND dpkg-query -W "-f=\${Version}" ${runtime_package}
                  OUTPUT_VARIABLE runtime_version)
  execute_process(COMMAND dpkg-query -L ${runtime_package} OUTPUT_VARIABLE runtime_files)
  string(REGEX MATCH "[^\n]*/doc/${runtime_package}/copyright" runtime_copyright "${runtime_files}")
  if(NOT runtime_copyright OR NOT EXISTS "${runtime_copyright}")
    message(FATAL_ERROR "packaging: package ${runtime_package} has no copyright file")
  endif()
  if(NOT package_runtime_copyright)
    set(package_runtime_copyright "${runtime_copyright}")
  endif()
  if(NOT package_runtime_name)
    set(package_runtime_name "${runtime_package} ${runtime_version}")
  endif()
endif()

# Whether the DLL is built with the hardening of cmake/hardening.cmake, which
# the package test then checks.
if(PLUGIN_HARDENING)
  set(package_hardened true)
else()
  set(package_hardened false)
endif()

# The patches this build applies to libvorbis (decoder/sources.cmake), which
# the read-me and the notices list, as the library's licence expects of a
# changed copy.
set(package_patches_json "")
foreach(patch_file ${DECODER_PATCHES})
  if(package_patches_json)
    string(APPEND package_patches_json ", ")
  endif()
  string(APPEND package_patches_json "\"${patch_file}\"")
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in
               ${CMAKE_BINARY_DIR}/generated/packaging/README.txt @ONLY)

# Everything the packaging scripts need to know, in one place.
set(_package_settings [[{
  "version": "@PROJECT_VERSION@",
  "year": "@PLUGIN_YEAR@",
  "package_name": "@PACKAGE_NAME_BASE@",
  "dll": "$<TARGET_FILE:vorbis_input>",
  "plughost": "$<TARGET_FILE:plughost>",
  "demo": "@PROJECT_SOURCE_DIR@/tools/demo.ogg",
  "changes": "@PROJECT_SOURCE_DIR@/CHANGES.txt",
  "decoder_patches": [@package_patches_json@],
  "windows_imports": "@CMAKE_CURRENT_LIST_DIR@/windows_imports.txt",
  "windows_version": [@WINDOWS_OLDEST_MAJOR@, @WINDOWS_OLDEST_MINOR@],
  "strip": "@CMAKE_STRIP@",
  "objdump": "@CMAKE_OBJDUMP@",
  "nm": "@CMAKE_NM@",
  "source_dir": "@PROJECT_SOURCE_DIR@",
  "binary_dir": "@CMAKE_BINARY_DIR@",
  "stage_dir": "@PACKAGE_STAGE_DIR@",
  "readme": "@CMAKE_BINARY_DIR@/generated/packaging/README.txt",
  "license": "@PROJECT_SOURCE_DIR@/LICENSE",
  "ogg_dir": "@OGG_SOURCE_DIR@",
  "vorbis_dir": "@VORBIS_SOURCE_DIR@",
  "runtime_copyright": "@package_runtime_copyright@",
  "runtime_package": "@package_runtime_name@",
  "cpack_config": "@CMAKE_BINARY_DIR@/CPackConfig.cmake",
  "hardened": @package_hardened@
}
]])
string(CONFIGURE "${_package_settings}" _package_settings @ONLY)
file(GENERATE OUTPUT ${PACKAGE_SETTINGS} CONTENT "${_package_settings}")

set(_package_scripts ${CMAKE_CURRENT_LIST_DIR}/stage_package.py
    ${CMAKE_CURRENT_LIST_DIR}/package_files.py)
# The staged files are the ones package_files.py names, which the staging
# script writes and the package test expects.
execute_process(
  COMMAND ${Python3_EXECUTABLE} -B -c "import package_files; print(';'.join(package_files.PACKAGE_FILES), end='')"
  WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR} OUTPUT_VARIABLE _package_files COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/package_files.py)
list(TRANSFORM _package_files PREPEND ${PACKAGE_STAGE_DIR}/ OUTPUT_VARIABLE _package_staged)
add_custom_command(
  OUTPUT ${_package_staged}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/stage_package.py ${PACKAGE_SETTINGS}
  DEPENDS vorbis_input plughost ${_package_scripts} ${PACKAGE_SETTINGS}
          ${CMAKE_BINARY_DIR}/generated/packaging/README.txt ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/CHANGES.txt ${PROJECT_SOURCE_DIR}/tools/demo.ogg ${DECODER_PATCHES}
          ${OGG_SOURCE_DIR}/COPYING ${OGG_SOURCE_DIR}/debian/copyright
          ${VORBIS_SOURCE_DIR}/COPYING ${VORBIS_SOURCE_DIR}/debian/copyright
          ${package_runtime_copyright}
  COMMENT "Staging the files of ${PACKAGE_NAME_BASE}.zip"
  VERBATIM)
add_custom_target(package_stage ALL DEPENDS ${_package_staged})

# cpack zips the staged directory only, whatever install() rules exist.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The DudOzudav UR2 developers")
set(CPACK_PACKAGE_FILE_NAME ${PACKAGE_NAME_BASE})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "")
set(CPACK_INSTALLED_DIRECTORIES "${PACKAGE_STAGE_DIR};.")
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)

if(PLUGIN_BUILD_TESTS)
  # Makes an archive with cpack and checks what is in it; no Wine involved.
  add_plugin_test(NAME package_contents
                  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_package.py
                          ${PACKAGE_SETTINGS} --cpack ${CMAKE_CPACK_COMMAND}
                          --work-dir ${CMAKE_BINARY_DIR}/package-test)
  set_tests_properties(package_contents PROPERTIES FIXTURES_SETUP package_archive)
  # The archive's plughost run as a user runs it, under Wine.
  add_plugin_test(NAME package_plughost
                  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_packaged_plughost.sh
                          ${CMAKE_BINARY_DIR}/package-test/${PACKAGE_NAME_BASE}.zip
                          ${CMAKE_BINARY_DIR}/package-unpacked ${PROJECT_SOURCE_DIR}/tests/fixtures/stereo44.ogg)
  set_tests_properties(package_plughost PROPERTIES FIXTURES_REQUIRED package_archive)
  run_under_wine(package_plughost)
endif()
