# The runs of schemagen and the files each writes, in one place. Every run reads the whole schema
# (records, tables, side definitions, catalogue) and writes a set of files whose names follow
# from the schema files and the shard counts alone, but for the object model's class headers,
# which follow from the classes (mepb_class_headers): a schema edit changes no other list (adding
# or removing a file does, through the globs). Each run leaves a dependency file naming what it
# read, and writes only the files whose text changed.

# Sources per schema file of a side, and per table file that gives records or rows. Every run is
# told the counts of every side.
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

# The record files of a side, by stem: its schema files, the entry tables of a write side
# ("entries-<table>"), and for a read side the rows of its entry table without a record
# ("reader-tables").
function(mepb_record_files side out)
  file(GLOB schemas ${MEPB_SCHEMA_DIR}/${side}/*.schema)
  file(GLOB entries ${MEPB_SCHEMA_DIR}/${side}/entries/*.tab)
  list(SORT schemas)
  list(SORT entries)
  set(stems)
  foreach(f IN LISTS schemas)
    get_filename_component(stem ${f} NAME_WE)
    list(APPEND stems ${stem})
  endforeach()
  foreach(f IN LISTS entries)
    get_filename_component(stem ${f} NAME_WE)
    list(APPEND stems entries-${stem})
  endforeach()
  if(EXISTS ${MEPB_SCHEMA_DIR}/${side}/entries.tab)
    list(APPEND stems reader-tables)
  endif()
  set(${out} ${stems} PARENT_SCOPE)
endfunction()

# The shard numbers of a record file of a side: 0 ... count - 1.
function(mepb_shards side record out)
  if(record MATCHES "^entries-" OR record STREQUAL "reader-tables")
    set(n ${MEPB_TABLE_SHARDS_${side}})
  else()
    set(n ${MEPB_SHARDS_${side}})
  endif()
  math(EXPR last "${n} - 1")
  set(shards)
  foreach(k RANGE 0 ${last})
    list(APPEND shards ${k})
  endforeach()
  set(${out} ${shards} PARENT_SCOPE)
endfunction()

# The declaration headers and the sources of the shards of each record file of a side's module.
function(mepb_module_files side stem headers_out sources_out)
  mepb_record_files(${side} records)
  set(headers)
  set(sources)
  foreach(r IN LISTS records)
    mepb_shards(${side} ${r} shards)
    foreach(k IN LISTS shards)
      list(APPEND headers ${stem}_${r}_${k}.h)
      list(APPEND sources ${stem}_${r}_${k}.cpp)
    endforeach()
  endforeach()
  set(${headers_out} ${headers} PARENT_SCOPE)
  set(${sources_out} ${sources} PARENT_SCOPE)
endfunction()

# The class headers of an object model that schemagen generates into dir (paths relative to dir):
# they are named after the classes, which only the generator knows, so it lists them in
# dir/class_headers.txt. The configuration reads that list and depends on it, so that a build
# which changes the list configures again before it compiles anything; the first configuration
# finds an empty list, which the first build fills. The command that writes the list belongs to a
# custom target (add_custom_target(... DEPENDS <its outputs>) before any other target uses them),
# so that what the configuration waits for is schemagen alone.
function(mepb_class_headers dir out)
  set(list ${dir}/class_headers.txt)
  if(NOT EXISTS ${list})
    file(WRITE ${list} "")
  endif()
  file(STRINGS ${list} headers)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

# Runs `schemagen module <side>` into dir, writing `outputs` (paths relative to dir). Every
# registered class has a body: one without is a build error.
function(mepb_generate_module side dir comment)
  set(outputs ${ARGN})
  list(TRANSFORM outputs PREPEND ${dir}/)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND schemagen module ${side} ${dir} ${MEPB_SHARD_OPTIONS} --depfile ${dir}/${side}.d --require-bodies
            ${MEPB_SCHEMA_INPUTS}
    DEPENDS schemagen ${MEPB_SCHEMA_INPUTS}
    DEPFILE ${dir}/${side}.d
    COMMENT "${comment}"
    VERBATIM)
endfunction()
