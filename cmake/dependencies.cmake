# Every third-party dependency, each from a Debian package that
# scripts/install-deps.sh installs.

find_package(Threads REQUIRED)

# stb (libstb-dev): stb_image_write for the PNG, stb_easy_font for the
# picture's labels, stb_image for the tests that read the PNG back. Its
# headers serve the Windows build too.
find_path(STB_INCLUDE_DIR stb_image_write.h PATH_SUFFIXES stb NO_CMAKE_FIND_ROOT_PATH
          DOC "Directory holding stb_image_write.h and stb_easy_font.h")
if(NOT STB_INCLUDE_DIR)
  message(FATAL_ERROR "stb_image_write.h not found: install libstb-dev or set STB_INCLUDE_DIR")
endif()
add_library(stb INTERFACE)
target_include_directories(stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})

# nlohmann/json (nlohmann-json3-dev): the JSON report and the page's data.
# Only nlohmann/ itself is put on the include path: its usual home is the
# host's /usr/include, whose C headers must not reach the cross compiler.
find_path(JSON_INCLUDE_DIR nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH
          DOC "Directory holding nlohmann/json.hpp")
if(NOT JSON_INCLUDE_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev or set JSON_INCLUDE_DIR")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/json-include)
file(CREATE_LINK ${JSON_INCLUDE_DIR}/nlohmann ${CMAKE_BINARY_DIR}/json-include/nlohmann SYMBOLIC)
add_library(nlohmann_json_headers INTERFACE)
target_include_directories(nlohmann_json_headers SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/json-include)

# Boost.Beast on Boost.Asio (libboost-dev): the live view's HTTP server. Both
# are headers only, which serve the Windows build too; as with the JSON
# library, only boost/ itself is put on the include path. One file of live/
# includes them: they are slow to compile.
find_path(BOOST_INCLUDE_DIR boost/beast/http.hpp NO_CMAKE_FIND_ROOT_PATH
          DOC "Directory holding boost/beast/http.hpp")
if(NOT BOOST_INCLUDE_DIR)
  message(FATAL_ERROR "boost/beast/http.hpp not found: install libboost-dev or set BOOST_INCLUDE_DIR")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/boost-include)
file(CREATE_LINK ${BOOST_INCLUDE_DIR}/boost ${CMAKE_BINARY_DIR}/boost-include/boost SYMBOLIC)
add_library(beast_headers INTERFACE)
target_include_directories(beast_headers SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/boost-include)
target_compile_definitions(beast_headers INTERFACE BOOST_ASIO_NO_DEPRECATED
                                                   BOOST_BEAST_USE_STD_STRING_VIEW)
target_link_libraries(beast_headers INTERFACE Threads::Threads)
if(WIN32)
  # Windows 7's API and up; Winsock.
  target_compile_definitions(beast_headers INTERFACE _WIN32_WINNT=0x0601)
  target_link_libraries(beast_headers INTERFACE ws2_32 mswsock)
endif()

# Google Benchmark (libbenchmark-dev): the benchmarks, only when it is there.
find_package(benchmark QUIET)

# googletest (googletest): from Debian's source package, built with this
# build's compiler and flags, so that it serves mingw-w64 and the sanitizer
# builds alike.
if(BUILD_TESTING)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
      "googletest's sources (Debian's googletest package); empty: an installed GTest")
  if(GOOGLETEST_SOURCE_DIR AND EXISTS ${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
    add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Its warnings are its own business, not an error of this build.
    set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()
