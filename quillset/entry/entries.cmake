# The writer entry functions: generated from the entry tables into the build tree, one source per
# table, with the registration table and the converter rules. Included from quillset/CMakeLists.txt.
set(QS_ENTRY_OUTPUTS
  ${QS_GEN_DIR}/quillset_converters_write2023.h
  ${QS_GEN_DIR}/quillset_entries_write2023.h
  ${QS_GEN_DIR}/quillset_registration_write2023.cpp)
foreach(stem IN LISTS MEPB_ENTRY_STEMS_WRITE2023)
  list(APPEND QS_ENTRY_OUTPUTS ${QS_GEN_DIR}/quillset_entries_write2023_${stem}.cpp)
endforeach()
add_custom_command(
  OUTPUT ${QS_ENTRY_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QS_GEN_DIR}
  COMMAND schemagen entries write2023 ${QS_GEN_DIR} ${MEPB_SCHEMA_WRITE2023} ${MEPB_TABLES_WRITE2023}
  DEPENDS schemagen ${MEPB_SCHEMA_WRITE2023} ${MEPB_TABLES_WRITE2023}
  COMMENT "Generating the 2023 writer entry functions from the entry tables"
  VERBATIM)
add_library(quillset_entries STATIC ${QS_ENTRY_OUTPUTS})
target_include_directories(quillset_entries PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/convert ${CMAKE_CURRENT_SOURCE_DIR}/entry
                           ${QS_GEN_DIR})
target_link_libraries(quillset_entries PUBLIC quillset_classes strake)
set_target_properties(quillset_entries PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_compile_options(quillset_entries PRIVATE -fno-gnu-unique)

# The frame as a static library as well, for the tests that drive the host services directly.
file(GLOB QS_FRAME_LIB_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/frame/*.cpp)
add_library(quillset_frame STATIC ${QS_FRAME_LIB_SOURCES})
target_include_directories(quillset_frame PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/frame)
target_link_libraries(quillset_frame PUBLIC quillset_entries Lux_Format2023Classes strake ${CMAKE_DL_LIBS})
set_target_properties(quillset_frame PROPERTIES POSITION_INDEPENDENT_CODE ON)
