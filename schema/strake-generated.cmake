# Included by platform/strake/CMakeLists.txt after the strake target is defined: adds the object
# model that schemagen generates from the schema (every side) to the strake library: one header
# and one source per record file, the stand-in table, the class table of the 2023 class
# container and the named-type writers of the platform that the class writers use.
set(MEPB_OBJMODEL_OUTPUTS
  include/strake/qvbm_fwd.h
  include/strake/qvbm_classes.h
  include/strake/qvbm_standins.h
  qvbm_standins.cpp
  qvbm_write2023_classes.cpp
  include/strake/named_writerswrite2023.h
  named_writerswrite2023.cpp)
foreach(side IN LISTS MEPB_SIDES)
  mepb_record_files(${side} records)
  foreach(r IN LISTS records)
    list(APPEND MEPB_OBJMODEL_OUTPUTS include/strake/qvbm/${side}_${r}.h qvbm_${side}_${r}.cpp)
    mepb_shards(${side} ${r} shards)
    foreach(k IN LISTS shards)
      list(APPEND MEPB_OBJMODEL_OUTPUTS include/strake/qvbm/${side}_${r}_${k}.h)
    endforeach()
  endforeach()
endforeach()
list(TRANSFORM MEPB_OBJMODEL_OUTPUTS PREPEND ${MEPB_OBJMODEL_DIR}/)
add_custom_command(
  OUTPUT ${MEPB_OBJMODEL_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MEPB_OBJMODEL_DIR}
  COMMAND schemagen objmodel ${MEPB_OBJMODEL_DIR} ${MEPB_SHARD_OPTIONS} --depfile ${MEPB_OBJMODEL_DIR}/objmodel.d
          ${MEPB_SCHEMA_INPUTS}
  DEPENDS schemagen ${MEPB_SCHEMA_INPUTS}
  DEPFILE ${MEPB_OBJMODEL_DIR}/objmodel.d
  COMMENT "Generating the object model from the schema"
  VERBATIM)
target_sources(strake PRIVATE ${MEPB_OBJMODEL_OUTPUTS})
target_include_directories(strake PUBLIC $<BUILD_INTERFACE:${MEPB_OBJMODEL_DIR}/include>)
include(${PROJECT_SOURCE_DIR}/platform/strake/generated-support/CMakeLists.cmake)
