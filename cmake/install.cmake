# Installation: the program, the library (shared and static) with its
# header, a pkg-config file and a CMake package, the manual pages and the
# bash completion.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Built targets find the header in the source tree, installed ones under
# the include directory.
foreach(lib trawl trawl_shared)
  set_property(TARGET ${lib} PROPERTY INTERFACE_INCLUDE_DIRECTORIES
    $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/lib/trawl/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()
set_target_properties(trawl_shared PROPERTIES EXPORT_NAME trawl)
set_target_properties(trawl PROPERTIES EXPORT_NAME trawl_static)

install(TARGETS wiretale RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS trawl_shared trawl EXPORT trawlTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/lib/trawl/include/trawl.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# CMake package: find_package(trawl) gives trawl::trawl (shared) and
# trawl::trawl_static.
set(TRAWL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/trawl)
install(EXPORT trawlTargets NAMESPACE trawl:: DESTINATION ${TRAWL_CMAKEDIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/trawlConfig.cmake.in
  ${CMAKE_BINARY_DIR}/trawlConfig.cmake INSTALL_DESTINATION ${TRAWL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/trawlConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/trawlConfig.cmake ${CMAKE_BINARY_DIR}/trawlConfigVersion.cmake
  DESTINATION ${TRAWL_CMAKEDIR})

# pkg-config file. Its paths are relative to where it is installed, so the
# same file serves whatever prefix `cmake --install --prefix` is given.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TRAWL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(TRAWL_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  string(REGEX REPLACE "[^/]+" ".." up "${CMAKE_INSTALL_LIBDIR}")
  set(TRAWL_PC_PREFIX "\${pcfiledir}/../${up}")
  set(TRAWL_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(TRAWL_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(TRAWL_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/trawl.pc.in ${CMAKE_BINARY_DIR}/trawl.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/trawl.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Manual pages. Every function of trawl.h also gets a page name of its own
# that leads to the library's page, so `man trawl_loop` finds it.
install(FILES ${CMAKE_SOURCE_DIR}/man/wiretale.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/man/trawl.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
file(STRINGS ${CMAKE_SOURCE_DIR}/lib/trawl/include/trawl.h TRAWL_PROTOTYPES
     REGEX "^[a-z].*[ *](trawl|bpf)_[a-z_]+\\(")
set(TRAWL_FUNCTIONS)
foreach(line ${TRAWL_PROTOTYPES})
  string(REGEX MATCH "(trawl|bpf)_[a-z_]+\\(" name "${line}")
  string(REPLACE "(" "" name "${name}")
  list(APPEND TRAWL_FUNCTIONS ${name})
endforeach()
list(REMOVE_DUPLICATES TRAWL_FUNCTIONS)
set(TRAWL_MAN_LINKS)
foreach(name ${TRAWL_FUNCTIONS})
  file(WRITE ${CMAKE_BINARY_DIR}/man3/${name}.3 ".so man3/trawl.3\n")
  list(APPEND TRAWL_MAN_LINKS ${CMAKE_BINARY_DIR}/man3/${name}.3)
endforeach()
install(FILES ${TRAWL_MAN_LINKS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)

# Bash completion, where bash-completion looks for it under the prefix.
install(FILES ${CMAKE_SOURCE_DIR}/completion/wiretale
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
