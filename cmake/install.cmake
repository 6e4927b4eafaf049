# Installation: the two programs, their man pages, the core library with its public headers
# (include/ftindex/ only), and a package config, so that another project can
#   find_package(ftindex)  and  target_link_libraries(app PRIVATE ftindex::core)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(ftindex_core PROPERTIES EXPORT_NAME core OUTPUT_NAME ftindex)
if(FTINDEX_SANITIZE)
  # A sanitized library needs the sanitizer runtimes in whatever links it.
  target_link_options(ftindex_core INTERFACE -fsanitize=address,undefined)
endif()

install(TARGETS ftindex ftindex-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ftindex_core EXPORT ftindexTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY include/ftindex DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES docs/man/ftindex.1 docs/man/ftindex-tool.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(FTINDEX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ftindex)
install(EXPORT ftindexTargets NAMESPACE ftindex:: DESTINATION ${FTINDEX_CMAKE_DIR})
configure_package_config_file(cmake/ftindexConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/ftindexConfig.cmake
                              INSTALL_DESTINATION ${FTINDEX_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ftindexConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ftindexConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/ftindexConfigVersion.cmake
        DESTINATION ${FTINDEX_CMAKE_DIR})
