# Included by schema/strake-generated.cmake: the table of the object classes of the 2023 class
# container by class index, generated from the 2023 entry tables into libstrake, where the
# container's initializer registers them.
file(GLOB MEPB_SCHEMA_FILES_WRITE2023_FOR_CLASSES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/schema/write2023/*.schema)
list(SORT MEPB_SCHEMA_FILES_WRITE2023_FOR_CLASSES)
set(MEPB_FORMAT2023_CLASSES ${MEPB_OBJMODEL_DIR}/format2023_classes.cpp)
add_custom_command(
  OUTPUT ${MEPB_FORMAT2023_CLASSES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MEPB_OBJMODEL_DIR}
  COMMAND schemagen classtable write2023 ${MEPB_FORMAT2023_CLASSES} ${MEPB_SCHEMA_FILES_WRITE2023_FOR_CLASSES}
          ${MEPB_TABLES_WRITE2023}
  DEPENDS schemagen ${MEPB_SCHEMA_FILES_WRITE2023_FOR_CLASSES} ${MEPB_TABLES_WRITE2023}
  COMMENT "Generating the class table of the 2023 class container"
  VERBATIM)
target_sources(strake PRIVATE ${MEPB_FORMAT2023_CLASSES})
