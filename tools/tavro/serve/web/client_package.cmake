# The client module as an npm package, in the build tree's js/: tavro.js,
# its types and a package.json, for a web application to npm install
# (linux_install.cmake installs it too).
set(TAVRO_CLIENT_PACKAGE_DIR ${PROJECT_BINARY_DIR}/js CACHE INTERNAL "The client module's npm package in the build tree")
configure_file(${CMAKE_CURRENT_LIST_DIR}/package.json.in ${TAVRO_CLIENT_PACKAGE_DIR}/package.json @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tavro.js ${TAVRO_CLIENT_PACKAGE_DIR}/tavro.js COPYONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tavro.d.ts ${TAVRO_CLIENT_PACKAGE_DIR}/tavro.d.ts COPYONLY)
