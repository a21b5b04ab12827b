# The runs of schemagen, in one place. Every run reads the whole schema (records, tables, side
# definitions, catalogue), leaves a dependency file naming what it read, and writes only the files
# whose text changed.
#
# Which files a run writes is the generator's to say, and the build learns it from the generator
# alone: each run also writes a CMake file naming every file it wrote, by part (its sources,
# headers and other files), and the build declares exactly those. That list is the first output
# of the run and a file this configuration reads, so Ninja brings it up to date before it looks
# at anything else: a schema or generator edit reruns the generator first, and configures again
# only when the list it writes differs. On the first configure no run has written its list yet:
# the configuration holds only the generator and its runs, and the first build runs them and
# configures the rest.

# Sources per schema file of a side, and per table file that gives records or rows. Every module
# run is told the counts of every side.
set(MEPB_SIDES write2023 read2022)
set(MEPB_SHARDS_write2023 4)
set(MEPB_TABLE_SHARDS_write2023 1)
set(MEPB_SHARDS_read2022 2)
set(MEPB_TABLE_SHARDS_read2022 2)
set(MEPB_SHARD_OPTIONS)
foreach(side IN LISTS MEPB_SIDES)
  list(APPEND MEPB_SHARD_OPTIONS --shards ${side}:${MEPB_SHARDS_${side}}:${MEPB_TABLE_SHARDS_${side}})
endforeach()

set(MEPB_SCHEMA_DIR ${PROJECT_SOURCE_DIR}/schema)
file(GLOB MEPB_SCHEMA_RECORD_FILES CONFIGURE_DEPENDS ${MEPB_SCHEMA_DIR}/*/*.schema)
file(GLOB_RECURSE MEPB_SCHEMA_TABLE_FILES CONFIGURE_DEPENDS ${MEPB_SCHEMA_DIR}/*.tab)
file(GLOB MEPB_SCHEMA_NAME_LISTS CONFIGURE_DEPENDS ${MEPB_SCHEMA_DIR}/*/*.txt)
list(APPEND MEPB_SCHEMA_TABLE_FILES ${MEPB_SCHEMA_NAME_LISTS})
list(SORT MEPB_SCHEMA_RECORD_FILES)
list(SORT MEPB_SCHEMA_TABLE_FILES)
set(MEPB_SCHEMA_INPUTS ${MEPB_SCHEMA_RECORD_FILES} ${MEPB_SCHEMA_TABLE_FILES})
# Every command takes the schema's files as @MEPB_SCHEMA_INPUT_LIST, the file naming them one a
# line: on the command line they would fill kilobytes of every build line that shows a command.
# The file changes when the files do (one added or removed), and the commands depend on it.
set(MEPB_SCHEMA_INPUT_LIST ${PROJECT_BINARY_DIR}/schema_inputs.txt)
list(JOIN MEPB_SCHEMA_INPUTS "\n" inputs)
file(CONFIGURE OUTPUT ${MEPB_SCHEMA_INPUT_LIST} CONTENT "${inputs}\n" @ONLY)
set(MEPB_SCHEMA_ARGS @${MEPB_SCHEMA_INPUT_LIST})
set(MEPB_SCHEMA_DEPENDS ${MEPB_SCHEMA_INPUTS} ${MEPB_SCHEMA_INPUT_LIST})

# The schema is validated, tables included, once and before any run: a broken reference stops the
# build with one message naming the file, the class and the field, and no run starts (each would
# report it again, under a build line naming the thousands of files it writes).
set(MEPB_SCHEMA_CHECKED ${PROJECT_BINARY_DIR}/schema.checked)
add_custom_command(
  OUTPUT ${MEPB_SCHEMA_CHECKED}
  COMMAND schemagen check ${MEPB_SCHEMA_ARGS}
  COMMAND ${CMAKE_COMMAND} -E touch ${MEPB_SCHEMA_CHECKED}
  DEPENDS schemagen ${MEPB_SCHEMA_DEPENDS}
  COMMENT "Validating the schema"
  VERBATIM)
add_custom_target(schema_check ALL DEPENDS ${MEPB_SCHEMA_CHECKED})

# mepb_generate(<prefix> DIR <folder> COMMAND <words>... [OPTIONS <options>...] INPUTS <arguments>...
#               DEPENDS <files>... [COMMENT <text>])
# Runs `schemagen <words> <folder> <options> <arguments>` once the schema is validated, again when
# one of <files> changes, and declares what it writes, from the list
# it wrote last. Sets in the caller <prefix>_DIR, <prefix>_OUTPUTS (the list first, then every
# file), and per part P that the generator names <prefix>_P_SOURCES, <prefix>_P_HEADERS and
# <prefix>_P_DATA (full paths). <prefix>_PENDING is true while the run has not written its list
# yet (the first configure); the build then runs it and configures again. The run is the target
# generate_<prefix, lower case>, which depends on the generator alone: a run waits for no library
# that the targets compiling its files link.
set(MEPB_FILE_LIST generated_files.cmake)
function(mepb_generate prefix)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DIR;COMMENT" "COMMAND;OPTIONS;INPUTS;DEPENDS")
  set(list ${arg_DIR}/${MEPB_FILE_LIST})
  if(NOT EXISTS ${list})
    file(WRITE ${list} "# schemagen has not run here yet: the first build runs it, then configures again.\n"
                       "set(schemagen_pending TRUE)\n")
  endif()
  set(schemagen_pending FALSE)
  set(schemagen_files)
  set(schemagen_parts)
  include(${list})
  list(TRANSFORM schemagen_files PREPEND ${arg_DIR}/)
  add_custom_command(
    OUTPUT ${list} ${schemagen_files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${arg_DIR}
    COMMAND schemagen ${arg_COMMAND} ${arg_DIR} ${arg_OPTIONS} --list ${list} --depfile ${arg_DIR}/generated_files.d
            ${arg_INPUTS}
    DEPENDS schemagen ${MEPB_SCHEMA_CHECKED} ${arg_DEPENDS}
    DEPFILE ${arg_DIR}/generated_files.d
    COMMENT "${arg_COMMENT}"
    VERBATIM)
  string(TOLOWER generate_${prefix} target)
  add_custom_target(${target} ALL DEPENDS ${list})
  set(${prefix}_DIR ${arg_DIR} PARENT_SCOPE)
  set(${prefix}_OUTPUTS ${list} ${schemagen_files} PARENT_SCOPE)
  set(${prefix}_PENDING ${schemagen_pending} PARENT_SCOPE)
  foreach(part IN LISTS schemagen_parts)
    foreach(kind sources headers data)
      string(TOUPPER ${kind} var)
      list(TRANSFORM schemagen_${part}_${kind} PREPEND ${arg_DIR}/)
      set(${prefix}_${part}_${var} ${schemagen_${part}_${kind}} PARENT_SCOPE)
    endforeach()
  endforeach()
endfunction()

# The product's runs: the object model, and the generated part of each side's module, each into
# the build folder of the component that builds it. Every registered class of a module has a
# body: one without is a build error.
set(MEPB_RUNS objmodel write2023 read2022)
set(MEPB_RUN_objmodel_DIR ${PROJECT_BINARY_DIR}/platform/strake/objmodel/generated)
set(MEPB_RUN_objmodel_COMMAND objmodel)
set(MEPB_RUN_objmodel_OPTIONS)
set(MEPB_RUN_objmodel_COMMENT "Generating the object model from the schema")
set(MEPB_RUN_write2023_DIR ${PROJECT_BINARY_DIR}/quillset/generated)
set(MEPB_RUN_write2023_COMMAND module write2023 --require-bodies)
set(MEPB_RUN_write2023_OPTIONS ${MEPB_SHARD_OPTIONS})
set(MEPB_RUN_write2023_COMMENT "Generating the 2023 class writers and entry functions")
set(MEPB_RUN_read2022_DIR ${PROJECT_BINARY_DIR}/gleaner/generated)
set(MEPB_RUN_read2022_COMMAND module read2022 --require-bodies)
set(MEPB_RUN_read2022_OPTIONS ${MEPB_SHARD_OPTIONS})
set(MEPB_RUN_read2022_COMMENT "Generating the 2022 class readers and entry functions")

# mepb_generate_run(<run>): the run, with the variables of mepb_generate under the prefix
# MEPB_<run>.
macro(mepb_generate_run run)
  mepb_generate(MEPB_${run} DIR ${MEPB_RUN_${run}_DIR}
                COMMAND ${MEPB_RUN_${run}_COMMAND} OPTIONS ${MEPB_RUN_${run}_OPTIONS} INPUTS ${MEPB_SCHEMA_ARGS}
                DEPENDS ${MEPB_SCHEMA_DEPENDS} COMMENT "${MEPB_RUN_${run}_COMMENT}")
endmacro()

# The product's runs that have not written their list yet.
function(mepb_pending_runs out)
  set(pending)
  foreach(run IN LISTS MEPB_RUNS)
    set(list ${MEPB_RUN_${run}_DIR}/${MEPB_FILE_LIST})
    set(schemagen_pending TRUE)
    if(EXISTS ${list})
      set(schemagen_pending FALSE)
      include(${list})
    endif()
    if(schemagen_pending)
      list(APPEND pending ${run})
    endif()
  endforeach()
  set(${out} ${pending} PARENT_SCOPE)
endfunction()
