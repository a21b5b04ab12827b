# Runs schemagen as the build runs it (WORDS, then the folder, OPTIONS and INPUTS) into a folder
# of its own under WORK, and fails unless the run wrote exactly the files its list names, its
# dependency file names the list as its target, and the list is CONFIGURED, the one the build
# declared its outputs from.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/out)
execute_process(COMMAND ${SCHEMAGEN} ${WORDS} ${WORK}/out ${OPTIONS} --list ${WORK}/files.cmake --depfile ${WORK}/files.d
                        ${INPUTS}
                ERROR_VARIABLE err COMMAND_ERROR_IS_FATAL ANY)

include(${WORK}/files.cmake)
set(listed ${schemagen_files})
list(REMOVE_DUPLICATES listed)
if(NOT listed STREQUAL schemagen_files)
  message(FATAL_ERROR "the list names a file twice")
endif()
list(SORT listed)
file(GLOB_RECURSE written LIST_DIRECTORIES false RELATIVE ${WORK}/out ${WORK}/out/*)
list(SORT written)
if(NOT listed STREQUAL written)
  set(missing ${listed})
  list(REMOVE_ITEM missing ${written})
  set(unlisted ${written})
  list(REMOVE_ITEM unlisted ${listed})
  message(FATAL_ERROR "the run's list and what it wrote differ:\n  listed, not written: ${missing}\n"
                      "  written, not listed: ${unlisted}")
endif()

file(READ ${WORK}/files.d depfile)
string(FIND "${depfile}" "${WORK}/files.cmake:" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "the dependency file does not name the list as its target:\n${depfile}")
endif()

file(READ ${WORK}/files.cmake fresh)
file(READ ${CONFIGURED} configured)
if(NOT fresh STREQUAL configured)
  message(FATAL_ERROR "the build declares other files than the run writes: ${CONFIGURED} differs from a fresh run's list")
endif()
file(REMOVE_RECURSE ${WORK})
