# The ZIP for Windows integrators: the two DLLs, the jar, the C header and
# the C++ wrapper, the exports' .def file for an import library, a sample
# configuration file and a README. Made by scripts/package, or by
#   cpack --config build/win32/CPackConfig.cmake -B build/win32/package
install(TARGETS Tavro_OPOS RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/driver/include/tavro_opos.h ${PROJECT_SOURCE_DIR}/driver/include/tavro_opos.hpp
  ${PROJECT_SOURCE_DIR}/packaging/win32/tavro_opos.def
  ${PROJECT_SOURCE_DIR}/packaging/win32/cfg_TavroPad_Interface.xml
  ${PROJECT_SOURCE_DIR}/packaging/win32/README-windows.txt
  DESTINATION .)
if(TARGET com_norvix_connector_TavroConnector)
  install(TARGETS com_norvix_connector_TavroConnector RUNTIME DESTINATION .)
  install_jar(tavro_connector_jar DESTINATION .)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tavro-pad)
set(CPACK_PACKAGE_VERSION 1.0)
set(CPACK_SYSTEM_NAME win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# Without the debugging information of the RelWithDebInfo build.
set(CPACK_STRIP_FILES ON)
include(CPack)
