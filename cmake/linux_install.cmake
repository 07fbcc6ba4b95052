# Installs the driver like a Linux library (GNUInstallDirs): the versioned
# libTavro_OPOS.so with its C header and C++ wrapper under include/tavro, a
# pkg-config file and a CMake package for programs that link it; the Java
# bridge in the library directory's jni/, where Debian's JVMs look and which
# is outside the linker's path; the tools, the jars, the udev rule and the
# documents.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TAVRO_INCLUDE_INSTALL_DIR ${CMAKE_INSTALL_INCLUDEDIR}/tavro)
set(TAVRO_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TavroOPOS)
set(TAVRO_PKGCONFIG_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(TAVRO_DOC_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/doc/tavro)

install(TARGETS Tavro_OPOS EXPORT TavroOPOSTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${TAVRO_INCLUDE_INSTALL_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/driver/include/tavro_opos.h ${PROJECT_SOURCE_DIR}/driver/include/tavro_opos.hpp
  DESTINATION ${TAVRO_INCLUDE_INSTALL_DIR})

# find_package(TavroOPOS): the imported target TavroOPOS::TavroOPOS.
install(EXPORT TavroOPOSTargets NAMESPACE TavroOPOS:: DESTINATION ${TAVRO_CMAKE_INSTALL_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TavroOPOSConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TavroOPOSConfig.cmake INSTALL_DESTINATION ${TAVRO_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TavroOPOSConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TavroOPOSConfig.cmake ${PROJECT_BINARY_DIR}/TavroOPOSConfigVersion.cmake
  DESTINATION ${TAVRO_CMAKE_INSTALL_DIR})

# pkg-config tavro-opos, with its prefix found from the file's own place so
# that it stays right under DESTDIR, --prefix and the Debian package.
file(RELATIVE_PATH TAVRO_PKGCONFIG_TO_PREFIX /${TAVRO_PKGCONFIG_INSTALL_DIR} /)
string(REGEX REPLACE "/$" "" TAVRO_PKGCONFIG_TO_PREFIX ${TAVRO_PKGCONFIG_TO_PREFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/tavro-opos.pc.in ${PROJECT_BINARY_DIR}/tavro-opos.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tavro-opos.pc DESTINATION ${TAVRO_PKGCONFIG_INSTALL_DIR})

if(TARGET com_norvix_connector_TavroConnector)
  include(UseJava)
  install(TARGETS com_norvix_connector_TavroConnector LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/jni)
  install_jar(tavro_connector_jar DESTINATION ${CMAKE_INSTALL_DATADIR}/java)
  install_jar(tavro_signature_capture DESTINATION ${CMAKE_INSTALL_DATADIR}/java)
  # The bridge's claim directory, made at boot by systemd-tmpfiles.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/tavro-claim.conf DESTINATION lib/tmpfiles.d RENAME tavro.conf)
endif()
if(TARGET tavro)
  install(TARGETS tavro padsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # tavro serve as a systemd user service, which nothing enables: systemd
  # reads user units from lib/systemd/user under the prefix.
  set(TAVRO_SERVE_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}/tavro)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/tavro-serve.service.in
    ${PROJECT_BINARY_DIR}/packaging/tavro-serve.service @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/tavro-serve.service DESTINATION lib/systemd/user)
  # The client module of tavro serve as an npm package, for web applications
  # to install from: npm install /usr/share/tavro/js.
  install(FILES ${TAVRO_CLIENT_PACKAGE_DIR}/package.json ${TAVRO_CLIENT_PACKAGE_DIR}/tavro.js
    ${TAVRO_CLIENT_PACKAGE_DIR}/tavro.d.ts DESTINATION ${CMAKE_INSTALL_DATADIR}/tavro/js)
endif()

# The udev rule goes where udev reads rules, never into the multiarch
# library directory; udev_rule_install.cmake decides where with the prefix
# of the install. TAVRO_UDEV_RULES_DIR chooses the place instead.
set(TAVRO_UDEV_RULES_DIR "" CACHE STRING
  "Where the udev rule is installed, absolute or under the prefix (default: udev's own directory)")
execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --variable=udevdir udev
  OUTPUT_VARIABLE tavro_udevdir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
install(CODE "set(TAVRO_UDEV_RULE \"${PROJECT_SOURCE_DIR}/packaging/linux/70-tavro-pad.rules\")
  set(TAVRO_UDEV_RULES_DIR \"${TAVRO_UDEV_RULES_DIR}\")
  set(TAVRO_UDEVDIR \"${tavro_udevdir}\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/udev_rule_install.cmake)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/cfg_TavroPad_Interface.xml.sample
  ${PROJECT_SOURCE_DIR}/packaging/linux/README.Debian
  DESTINATION ${TAVRO_DOC_INSTALL_DIR})
