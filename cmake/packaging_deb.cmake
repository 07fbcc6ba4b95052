# The Debian package "tavro": everything the install rules put under /usr.
# Its dependencies are computed from the libraries the programs link
# (dpkg-shlibdeps), and it declares the driver's SONAME (shlibs). Made by
# scripts/package deb, or by
#   cpack --config BUILD/CPackConfig.cmake -B BUILD/package
# from a build configured with -DCMAKE_INSTALL_PREFIX=/usr, so that the
# library directory is the multiarch one.
include(GNUInstallDirs)

set(tavro_deb_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tavro)
# Debian's changelog is compressed, and without a time stamp so that a
# rebuild gives the same bytes.
set(tavro_changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
execute_process(COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/linux/changelog
  OUTPUT_FILE ${tavro_changelog_gz} COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/linux/changelog)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/copyright ${tavro_changelog_gz} DESTINATION ${tavro_deb_doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tavro driver developers <tavro@norvix.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS default-jre-headless)
# The first line is the summary; CPack indents the others and marks the
# empty one as a paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "driver for the Tavro signature pad
libTavro_OPOS, the driver a point-of-sale application loads to talk to the
Tavro signature pad over USB HID or RS-232, with its C header, pkg-config
file (tavro-opos) and CMake package (TavroOPOS); the Java bridge
(tavro-connector.jar); the pad simulator padsim and the tavro command-line
tool.

Serial ports need the user in the dialout group. The udev rule gives the
user at the seat and the plugdev group access to the pad's hidraw node once
its ids are those of the pad: see /usr/share/doc/tavro/README.Debian.")
# The driver's SONAME is in the linker's path: ldconfig runs by trigger.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/linux/triggers
  ${PROJECT_SOURCE_DIR}/packaging/linux/postinst)
# Without the debugging information of the RelWithDebInfo build.
set(CPACK_STRIP_FILES ON)
include(CPack)
