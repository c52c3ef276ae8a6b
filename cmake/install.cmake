# What `cmake --install` puts where, and the packages CPack makes of it.
include(CMakePackageConfigHelpers)

install(TARGETS tessevar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS tools/tessevar-parallel DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/tessevar.1 docs/tessevar-parallel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The normaliser as a library, static and shared, with its headers under include/tessevar/, a
# package config for find_package(Tessevar) and a pkg-config file for everyone else.
install(TARGETS tessevar_normalize EXPORT TessevarTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS tessevar_shared LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# In the sources the headers include each other by their place in the tree ("frame/...");
# installed, they say <tessevar/frame/...>, so that a program finds them with no include path
# beyond the system's own.
foreach(header IN ITEMS frame/line_buffer.h normalize/stages.h normalize/substitution_table.h
    normalize/tessevar.h)
  file(READ ${PROJECT_SOURCE_DIR}/${header} text)
  string(REGEX REPLACE "#include \"((frame|normalize)/[a-z_]+\\.h)\"" "#include <tessevar/\\1>"
    text "${text}")
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/include/tessevar/${header} CONTENT "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${header})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_BINARY_DIR}/include/tessevar/${header}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessevar/${folder})
endforeach()
# The pkg-config file names the prefix that the files are installed under, which is known only
# when they are: cmake --install --prefix, or CPack's /usr.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(libdir \"${CMAKE_INSTALL_LIBDIR}\")
  set(includedir \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(version \"${PROJECT_VERSION}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/tessevar.pc.in\"
    \"${PROJECT_BINARY_DIR}/tessevar.pc\" @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/tessevar.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(TESSEVAR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tessevar)
install(EXPORT TessevarTargets NAMESPACE tessevar:: DESTINATION ${TESSEVAR_CMAKE_DIR})
configure_package_config_file(cmake/TessevarConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TessevarConfig.cmake INSTALL_DESTINATION ${TESSEVAR_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TessevarConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TessevarConfig.cmake
  ${PROJECT_BINARY_DIR}/TessevarConfigVersion.cmake DESTINATION ${TESSEVAR_CMAKE_DIR})

# A .deb and a .tar.gz: `cpack --config build/release/CPackConfig.cmake`.
set(CPACK_PACKAGE_NAME tessevar)
set(CPACK_PACKAGE_VENDOR "The Tessevar developers")
set(CPACK_PACKAGE_CONTACT "The Tessevar project <tessevar@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "filter that turns leetspeak into plain English")
set(CPACK_PACKAGE_DESCRIPTION
  "Tessevar reads text line by line on standard input and writes each line back\n"
  "turned from leetspeak into plain lower-case English. It keeps MS-DOS text\n"
  "conventions: CR or CR LF ends a line, Ctrl-Z ends the input and every output\n"
  "line ends with CR LF.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# tessevar-parallel runs the filter through GNU parallel.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS parallel)
# Debian wants the manual page and the changelog compressed, and a copyright file beside them.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_files.cmake)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(CPack)
