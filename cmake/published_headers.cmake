# tavro_publish_headers(<target> <directory>): <target> publishes the headers
# of <directory> under the name its sources include them by
# ("platform/serial_port.h"), and no other part of the tree. Its include root
# in the build tree holds one link, to that directory.
function(tavro_publish_headers target directory)
  cmake_path(GET directory FILENAME name)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${directory} ${root}/${name} SYMBOLIC)
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
endfunction()
