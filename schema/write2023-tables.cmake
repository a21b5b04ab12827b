# The entry tables, converter lists and property names of the 2023 writers, for the schemagen
# commands that read them (object model, class writers, entry functions, class table).
file(GLOB MEPB_ENTRY_TABLES_WRITE2023 CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/schema/write2023/entries/*.tab)
file(GLOB MEPB_CONVERTER_LISTS_WRITE2023 CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/schema/write2023/converters/*.tab)
list(SORT MEPB_ENTRY_TABLES_WRITE2023)
list(SORT MEPB_CONVERTER_LISTS_WRITE2023)
set(MEPB_TABLES_WRITE2023 ${PROJECT_SOURCE_DIR}/schema/write2023/property-names.txt ${MEPB_ENTRY_TABLES_WRITE2023}
    ${MEPB_CONVERTER_LISTS_WRITE2023})
# The stems of the entry tables and their slices of 250 rows: the generated sources named after
# them. The classes of a slice that have no record yet get stand-in records in one record file
# per slice (schemagen slices alike); the class-writer backend writes those in parts of
# QS_PART_SIZE (50) records, so a slice of r rows makes at most ceil(r / 50) parts.
set(MEPB_ENTRY_STEMS_WRITE2023)
set(MEPB_ENTRY_SLICES_WRITE2023)
set(MEPB_ENTRY_WRITER_PARTS_WRITE2023)
foreach(f IN LISTS MEPB_ENTRY_TABLES_WRITE2023)
  get_filename_component(stem ${f} NAME_WE)
  list(APPEND MEPB_ENTRY_STEMS_WRITE2023 ${stem})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
  file(STRINGS ${f} rows REGEX "^[ \t]*[0-9]")
  list(LENGTH rows n)
  set(slice 0)
  while(n GREATER 0)
    list(APPEND MEPB_ENTRY_SLICES_WRITE2023 ${stem}-${slice})
    set(r ${n})
    if(r GREATER 250)
      set(r 250)
    endif()
    math(EXPR last "(${r} + 49) / 50 - 1")
    foreach(part RANGE 0 ${last})
      list(APPEND MEPB_ENTRY_WRITER_PARTS_WRITE2023 ${stem}-${slice}_${part})
    endforeach()
    math(EXPR n "${n} - ${r}")
    math(EXPR slice "${slice} + 1")
  endwhile()
endforeach()
