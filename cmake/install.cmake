# Where `cmake --install` puts the build: the platform libraries and their headers in lib/ and
# include/, the modules and the format libraries they load in lib/mepbridge/ (the folder a host
# hands the module loader), the programs in bin/ with their templates in share/mepbridge/, and a
# CMake package so that a program finds the platform with find_package(MepBridge).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MEPB_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/mepbridge)
set(MEPB_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/MepBridge)

# The platform libraries, each with the headers of its include root.
set(MEPB_PLATFORM strake strake_objmodel strake_loader)
set_target_properties(${MEPB_PLATFORM} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
install(TARGETS ${MEPB_PLATFORM} EXPORT MepBridgeTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
foreach(lib IN LISTS MEPB_PLATFORM)
  get_target_property(root ${lib} MEPB_HEADER_ROOT)
  install(DIRECTORY ${root}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
endforeach()

# Modules and format libraries find each other and libstrake through their run path.
set(MEPB_LOADED Lux_Format2023Classes Lux_Format2022Classes Lux_FormatCommonReaders Lux_FormatCommonClasses quillset
    gleaner)
set_target_properties(${MEPB_LOADED} PROPERTIES INSTALL_RPATH "$ORIGIN;$ORIGIN/..")
install(TARGETS ${MEPB_LOADED} LIBRARY DESTINATION ${MEPB_MODULE_DIR})

set(MEPB_PROGRAMS partsmith outfeed)
install(TARGETS ${MEPB_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/kelvane/Templates/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mepbridge/Templates)

install(EXPORT MepBridgeTargets NAMESPACE MepBridge:: DESTINATION ${MEPB_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/MepBridgeConfig.cmake.in
  ${PROJECT_BINARY_DIR}/MepBridgeConfig.cmake
  INSTALL_DESTINATION ${MEPB_PACKAGE_DIR}
  PATH_VARS MEPB_MODULE_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/MepBridgeConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/MepBridgeConfig.cmake ${PROJECT_BINARY_DIR}/MepBridgeConfigVersion.cmake
  DESTINATION ${MEPB_PACKAGE_DIR})

# What is installed, and what the main job builds (`./build.sh main`): the programs with their
# templates, the modules with the format libraries they load, the platform libraries. Neither
# the tests nor the benchmarks.
add_custom_target(product)
add_dependencies(product ${MEPB_PROGRAMS} kelvane_templates ${MEPB_LOADED} ${MEPB_PLATFORM})

# Runs last (install rules run in the order they are given): the files counted are all of them.
list(JOIN MEPB_PROGRAMS " and " programs)
install(CODE "
  list(LENGTH CMAKE_INSTALL_MANIFEST_FILES count)
  message(STATUS \"Installed \${count} files into \${CMAKE_INSTALL_PREFIX}:\")
  message(STATUS \"  ${CMAKE_INSTALL_BINDIR}/: the programs ${programs}\")
  message(STATUS \"  ${CMAKE_INSTALL_DATADIR}/mepbridge/Templates/: their templates\")
  message(STATUS \"  ${MEPB_MODULE_DIR}/: the modules and the format libraries they load\")
  message(STATUS \"  ${CMAKE_INSTALL_LIBDIR}/, ${CMAKE_INSTALL_INCLUDEDIR}/: the platform libraries and their headers\")
  message(STATUS \"  ${MEPB_PACKAGE_DIR}/: the CMake package (find_package(MepBridge))\")")
