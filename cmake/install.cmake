# Installation: the two programs, their man pages, the core library with its public headers
# (include/ftindex/ and the generated version.h), a CMake package, so that another project can
#   find_package(ftindex)  and  target_link_libraries(app PRIVATE ftindex::core)
# and beside it a pkg-config file, for  pkg-config --cflags --libs ftindex.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# A sanitized library needs the sanitizer runtimes in whatever links it.
set(FTINDEX_SANITIZER_LINK_OPTIONS "")
if(FTINDEX_SANITIZE)
  set(FTINDEX_SANITIZER_LINK_OPTIONS -fsanitize=address,undefined)
  target_link_options(ftindex_core INTERFACE ${FTINDEX_SANITIZER_LINK_OPTIONS})
endif()

install(TARGETS ftindex ftindex-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ftindex_core EXPORT ftindexTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY include/ftindex ${PROJECT_BINARY_DIR}/include/ftindex DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES docs/man/ftindex.1 docs/man/ftindex-tool.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(FTINDEX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ftindex)
install(EXPORT ftindexTargets NAMESPACE ftindex:: DESTINATION ${FTINDEX_CMAKE_DIR})
configure_package_config_file(cmake/ftindexConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/ftindexConfig.cmake
                              INSTALL_DESTINATION ${FTINDEX_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ftindexConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ftindexConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/ftindexConfigVersion.cmake
        DESTINATION ${FTINDEX_CMAKE_DIR})

# ftindex.pc names the directories relative to its own (pkg-config's ${pcfiledir}), so that it is
# right under whatever prefix cmake --install is given; an absolute directory stays as it is.
set(FTINDEX_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
function(ftindex_pc_path dir out)
  if(IS_ABSOLUTE "${dir}" OR IS_ABSOLUTE "${FTINDEX_PC_DIR}")
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} OUTPUT_VARIABLE path)
  else()
    file(RELATIVE_PATH path /${FTINDEX_PC_DIR} /${dir})
    string(REGEX REPLACE "/$" "" path "\${pcfiledir}/${path}")
  endif()
  set(${out} ${path} PARENT_SCOPE)
endfunction()
ftindex_pc_path(${CMAKE_INSTALL_LIBDIR} FTINDEX_PC_LIBDIR)
ftindex_pc_path(${CMAKE_INSTALL_INCLUDEDIR} FTINDEX_PC_INCLUDEDIR)
set(FTINDEX_PC_LINK_OPTIONS "")
foreach(option ${FTINDEX_SANITIZER_LINK_OPTIONS})
  string(APPEND FTINDEX_PC_LINK_OPTIONS " ${option}")
endforeach()
# ICU, which the library reads Unicode with, and the compression libraries: a shared library brings
# them along, while a static one needs them in every link, asked for --static or not. libbz2 has
# no pkg-config file of its own, so it is named as a library.
get_target_property(FTINDEX_CORE_TYPE ftindex_core TYPE)
if(FTINDEX_CORE_TYPE STREQUAL "SHARED_LIBRARY")
  set(FTINDEX_PC_REQUIRES Requires.private)
  set(FTINDEX_PC_LIBS_BZIP2 "Libs.private: -lbz2")
else()
  set(FTINDEX_PC_REQUIRES Requires)
  set(FTINDEX_PC_LINK_OPTIONS "${FTINDEX_PC_LINK_OPTIONS} -lbz2")
  set(FTINDEX_PC_LIBS_BZIP2 "")
endif()
configure_file(cmake/ftindex.pc.in ${CMAKE_CURRENT_BINARY_DIR}/ftindex.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ftindex.pc DESTINATION ${FTINDEX_PC_DIR})
