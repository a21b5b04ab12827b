# Included by platform/strake/CMakeLists.txt after the strake target is defined: adds the object
# model that schemagen generates from the schema (every side) to the strake library, and the
# named-type writers of the platform that the class writers use.
file(GLOB MEPB_OBJMODEL_SCHEMA CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/schema/*/*.schema)
list(SORT MEPB_OBJMODEL_SCHEMA)
# The entry tables add a class stub for every class they name that has no record yet.
include(${PROJECT_SOURCE_DIR}/schema/write2023-tables.cmake)
set(MEPB_OBJMODEL_DIR ${PROJECT_BINARY_DIR}/generated/strake)
set(MEPB_OBJMODEL_OUTPUTS ${MEPB_OBJMODEL_DIR}/include/strake/qvbm_classes.h)
set(MEPB_OBJMODEL_SOURCES)
foreach(f IN LISTS MEPB_OBJMODEL_SCHEMA)
  get_filename_component(stem ${f} NAME_WE)
  get_filename_component(dir ${f} DIRECTORY)
  get_filename_component(side ${dir} NAME)
  list(APPEND MEPB_OBJMODEL_SOURCES ${MEPB_OBJMODEL_DIR}/qvbm_${side}_${stem}.cpp)
endforeach()
foreach(slice IN LISTS MEPB_ENTRY_SLICES_WRITE2023)
  list(APPEND MEPB_OBJMODEL_SOURCES ${MEPB_OBJMODEL_DIR}/qvbm_write2023_entries-${slice}.cpp)
endforeach()
# Named-type writers of every write side.
foreach(side write2023)
  if(EXISTS ${PROJECT_SOURCE_DIR}/schema/${side})
    list(APPEND MEPB_OBJMODEL_OUTPUTS ${MEPB_OBJMODEL_DIR}/include/strake/named_writers${side}.h)
    list(APPEND MEPB_OBJMODEL_SOURCES ${MEPB_OBJMODEL_DIR}/named_writers${side}.cpp)
  endif()
endforeach()
# The reader tables name classes of their own: each gets at least a stub class.
set(MEPB_READER_TABLES)
foreach(t propnames.txt factories.tab compose.tab thunks.tab entries.tab)
  if(EXISTS ${PROJECT_SOURCE_DIR}/schema/read2022/${t})
    list(APPEND MEPB_READER_TABLES ${PROJECT_SOURCE_DIR}/schema/read2022/${t})
  endif()
endforeach()
if(MEPB_READER_TABLES)
  list(APPEND MEPB_OBJMODEL_SOURCES ${MEPB_OBJMODEL_DIR}/qvbm_read2022_reader-tables.cpp)
endif()
list(APPEND MEPB_OBJMODEL_OUTPUTS ${MEPB_OBJMODEL_SOURCES})
# The object classes of the 2023 class container, from the entry tables.
include(${PROJECT_SOURCE_DIR}/schema/format2023-classes.cmake)
add_custom_command(
  OUTPUT ${MEPB_OBJMODEL_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MEPB_OBJMODEL_DIR}/include/strake
  COMMAND schemagen objmodel ${MEPB_OBJMODEL_DIR} ${MEPB_OBJMODEL_SCHEMA} ${MEPB_TABLES_WRITE2023} ${MEPB_READER_TABLES}
  DEPENDS schemagen ${MEPB_OBJMODEL_SCHEMA} ${MEPB_TABLES_WRITE2023} ${MEPB_READER_TABLES}
  COMMENT "Generating the object model from the schema"
  VERBATIM)
target_sources(strake PRIVATE ${MEPB_OBJMODEL_OUTPUTS})
target_include_directories(strake PUBLIC $<BUILD_INTERFACE:${MEPB_OBJMODEL_DIR}/include>)
if(EXISTS ${PROJECT_SOURCE_DIR}/platform/strake/generated-support/CMakeLists.cmake)
  include(${PROJECT_SOURCE_DIR}/platform/strake/generated-support/CMakeLists.cmake)
endif()
