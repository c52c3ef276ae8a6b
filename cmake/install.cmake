# What `cmake --install` puts where, and the packages CPack makes of it. The files fall into
# three components, which become the three Debian packages: the program (tessevar), the shared
# library (libtessevar0) and what programs are built with (libtessevar-dev).
include(CMakePackageConfigHelpers)

install(TARGETS tessevar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
if(TARGET tessevar_parallel)
  install(TARGETS tessevar_parallel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  install(TARGETS tessevar_parallel_ssh
    RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tessevar COMPONENT program)
endif()
install(FILES docs/tessevar.1 docs/tessevar-parallel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT program)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)

# The normaliser as a library, static and shared, with its headers under include/tessevar/, a
# package config for find_package(Tessevar) and a pkg-config file for everyone else.
install(TARGETS tessevar_normalize EXPORT TessevarTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(TARGETS tessevar_shared LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
  NAMELINK_COMPONENT development)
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
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessevar/${folder} COMPONENT development)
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
" COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/tessevar.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)
set(TESSEVAR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tessevar)
install(EXPORT TessevarTargets NAMESPACE tessevar:: DESTINATION ${TESSEVAR_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(cmake/TessevarConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TessevarConfig.cmake INSTALL_DESTINATION ${TESSEVAR_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TessevarConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TessevarConfig.cmake
  ${PROJECT_BINARY_DIR}/TessevarConfigVersion.cmake DESTINATION ${TESSEVAR_CMAKE_DIR}
  COMPONENT development)

# Three .deb packages and one .tar.gz of everything: `(cd build/release && cpack)`.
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
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS parallel)
# Debian wants the manual page and the changelog compressed, and a copyright file beside them.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_files.cmake)
# Every Debian package carries the copyright file in its own folder under share/doc.
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libtessevar0
  COMPONENT library)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libtessevar-dev
  COMPONENT development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program library development)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME tessevar)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libtessevar0)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtessevar-dev)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libtessevar0 (= ${PROJECT_VERSION})")
# What each package holds; CPack puts the summary above each, as its first line.
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
  "${CPACK_PACKAGE_DESCRIPTION}\n"
  "tessevar-parallel runs it on every core over one large input.")
string(JOIN "" CPACK_DEBIAN_PROGRAM_DESCRIPTION ${CPACK_DEBIAN_PROGRAM_DESCRIPTION})
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
  "The line normaliser of tessevar as a shared library, libtessevar.so.0, with a C\n"
  "entry point for C programs and other languages' foreign-function interfaces.")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "The headers, the static library, the pkg-config file and the CMake package of\n"
  "the line normaliser of tessevar.")
string(JOIN "" CPACK_DEBIAN_LIBRARY_DESCRIPTION ${CPACK_DEBIAN_LIBRARY_DESCRIPTION})
string(JOIN "" CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION ${CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION})
# The shared library's package says which version of it programs need (shlibs), and has
# ldconfig run by a trigger once the package is in place.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/shlibs ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(CPack)
