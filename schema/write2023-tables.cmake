# The entry tables, converter lists and property names of the 2023 writers, for the schemagen
# commands that read them (object model, class writers, entry functions, class table).
file(GLOB MEPB_ENTRY_TABLES_WRITE2023 CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/schema/write2023/entries/*.tab)
file(GLOB MEPB_CONVERTER_LISTS_WRITE2023 CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/schema/write2023/converters/*.tab)
list(SORT MEPB_ENTRY_TABLES_WRITE2023)
list(SORT MEPB_CONVERTER_LISTS_WRITE2023)
set(MEPB_TABLES_WRITE2023 ${PROJECT_SOURCE_DIR}/schema/write2023/property-names.txt ${MEPB_ENTRY_TABLES_WRITE2023}
    ${MEPB_CONVERTER_LISTS_WRITE2023})
# The stems of the entry tables, and their slices of 50 rows: the generated sources named after
# them (the classes that have no record yet go to the slice of their row; schemagen slices alike).
set(MEPB_ENTRY_STEMS_WRITE2023)
set(MEPB_ENTRY_SLICES_WRITE2023)
foreach(f IN LISTS MEPB_ENTRY_TABLES_WRITE2023)
  get_filename_component(stem ${f} NAME_WE)
  list(APPEND MEPB_ENTRY_STEMS_WRITE2023 ${stem})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
  file(STRINGS ${f} rows REGEX "^[ \t]*[0-9]")
  list(LENGTH rows n)
  if(n GREATER 0)
    math(EXPR last "(${n} + 49) / 50 - 1")
    foreach(slice RANGE 0 ${last})
      list(APPEND MEPB_ENTRY_SLICES_WRITE2023 ${stem}-${slice})
    endforeach()
  endif()
endforeach()
