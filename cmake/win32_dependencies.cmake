# What the 32-bit Windows build takes from the Linux machine that builds it,
# as scripts/setup prepared it: tinyxml2's Debian source compiled into the
# driver, GoogleTest built for mingw-w64, and the JDK's jni.h with the
# Windows jni_md.h of bridge/win32.
set(TAVRO_WIN32_CACHE /var/cache/tavro-win32 CACHE PATH
  "Where scripts/setup put tinyxml2's source and GoogleTest for mingw-w64")

# Windows libraries carry no "lib" in front: Tavro_OPOS.dll.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_IMPORT_LIBRARY_PREFIX "")

set(tinyxml2_source ${TAVRO_WIN32_CACHE}/tinyxml2)
if(NOT EXISTS ${tinyxml2_source}/tinyxml2.cpp)
  message(FATAL_ERROR "No tinyxml2 source in ${tinyxml2_source}: run scripts/setup as root")
endif()
add_library(tavro_tinyxml2 STATIC ${tinyxml2_source}/tinyxml2.cpp)
# Its paths are mapped as the project's are.
target_compile_options(tavro_tinyxml2 PRIVATE ${TAVRO_PATH_MAP_OPTIONS})
target_include_directories(tavro_tinyxml2 SYSTEM PUBLIC ${tinyxml2_source})
# The name under which the driver links the system's tinyxml2 on Linux.
add_library(PkgConfig::TINYXML2 ALIAS tavro_tinyxml2)

set(GTest_DIR ${TAVRO_WIN32_CACHE}/googletest/lib/cmake/GTest CACHE PATH "GoogleTest built for mingw-w64")

# The bridge needs only the JNI headers; FindJNI also wants the JVM and AWT
# libraries, which no part of this build links, so they are named without
# being searched for.
find_program(TAVRO_JAVAC javac REQUIRED)
get_filename_component(javac_path ${TAVRO_JAVAC} REALPATH)
get_filename_component(jdk_home ${javac_path}/../.. ABSOLUTE)
set(JAVA_INCLUDE_PATH ${jdk_home}/include CACHE PATH "The JDK's jni.h")
set(JAVA_INCLUDE_PATH2 ${PROJECT_SOURCE_DIR}/bridge/win32 CACHE PATH "jni_md.h for 32-bit Windows")
set(JAVA_AWT_INCLUDE_PATH ${jdk_home}/include CACHE PATH "The JDK's jawt.h")
set(JAVA_JVM_LIBRARY jvm CACHE STRING "Not linked")
set(JAVA_AWT_LIBRARY jawt CACHE STRING "Not linked")

# Test programs run under wine (CMAKE_CROSSCOMPILING_EMULATOR). Its prefix
# is made here, once, since making it takes longer than GoogleTest allows a
# program for listing its tests; and the lists are taken when ctest starts
# rather than while the build keeps the machine busy.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} cmd /c exit RESULT_VARIABLE wine_result)
  if(NOT wine_result EQUAL 0)
    message(FATAL_ERROR "wine does not run: ${wine_result}")
  endif()
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
