# The entry tables, converter lists and property names of the 2023 writers, for the schemagen
# commands that read them (object model, class writers, entry functions, class table).
file(GLOB MEPB_ENTRY_TABLES_WRITE2023 CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/schema/write2023/entries/*.tab)
file(GLOB MEPB_CONVERTER_LISTS_WRITE2023 CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/schema/write2023/converters/*.tab)
list(SORT MEPB_ENTRY_TABLES_WRITE2023)
list(SORT MEPB_CONVERTER_LISTS_WRITE2023)
set(MEPB_TABLES_WRITE2023 ${PROJECT_SOURCE_DIR}/schema/write2023/property-names.txt ${MEPB_ENTRY_TABLES_WRITE2023}
    ${MEPB_CONVERTER_LISTS_WRITE2023})
# The stems of the entry tables: the generated sources named after them.
set(MEPB_ENTRY_STEMS_WRITE2023)
foreach(f IN LISTS MEPB_ENTRY_TABLES_WRITE2023)
  get_filename_component(stem ${f} NAME_WE)
  list(APPEND MEPB_ENTRY_STEMS_WRITE2023 ${stem})
endforeach()
