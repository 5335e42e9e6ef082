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

# header_library(TARGET FOLDER HEADER PACKAGE DIR_VARIABLE): the headers of
# FOLDER, found where FOLDER/HEADER lies, as an interface target. Only FOLDER
# itself is put on the include path: its usual home is the host's
# /usr/include, whose C headers must not reach the cross compiler. The
# directory found is cached in DIR_VARIABLE, to be set where it is elsewhere.
function(header_library target folder header package dir)
  find_path(${dir} ${folder}/${header} NO_CMAKE_FIND_ROOT_PATH
            DOC "Directory holding ${folder}/${header}")
  if(NOT ${dir})
    message(FATAL_ERROR "${folder}/${header} not found: install ${package} or set ${dir}")
  endif()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/${folder}-include)
  file(CREATE_LINK ${${dir}}/${folder} ${CMAKE_BINARY_DIR}/${folder}-include/${folder} SYMBOLIC)
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/${folder}-include)
endfunction()

# nlohmann/json (nlohmann-json3-dev): the JSON report and the page's data.
header_library(nlohmann_json_headers nlohmann json.hpp nlohmann-json3-dev JSON_INCLUDE_DIR)

# Boost.Beast on Boost.Asio (libboost-dev): the live view's HTTP server. Both
# are headers only, which serve the Windows build too. One file of live/
# includes them: they are slow to compile.
header_library(beast_headers boost beast/http.hpp libboost-dev BOOST_INCLUDE_DIR)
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

# ODBC: the history's server backend. On Linux the driver manager is
# unixODBC (unixodbc-dev), which loads PostgreSQL's driver (odbc-postgresql,
# registered in /etc/odbcinst.ini); on Windows it is the system's odbc32.dll,
# which mingw-w64 links with -lodbc32 and every Windows has.
add_library(odbc INTERFACE)
if(WIN32)
  target_link_libraries(odbc INTERFACE odbc32)
else()
  find_package(ODBC)
  if(NOT ODBC_FOUND)
    message(FATAL_ERROR "ODBC (sql.h, libodbc) not found: install unixodbc-dev")
  endif()
  target_link_libraries(odbc INTERFACE ODBC::ODBC)
endif()

# SQLite: the history's embedded backend. On Linux, libsqlite3-dev (3.40.1),
# found where history/ links it.
# Debian has no SQLite for mingw-w64: the Windows build compiles SQLite's
# amalgamation (sqlite3.c, sqlite3.h) of that same version, made from
# Debian's source package by scripts/install-deps.sh (group `all`) into
# ~/.cache/thermal-capture/sqlite-amalgamation. It is C, compiled with its own
# flags.
if(WIN32)
  enable_language(C)
  set(SQLITE_AMALGAMATION_DIR "$ENV{HOME}/.cache/thermal-capture/sqlite-amalgamation" CACHE PATH
      "Directory holding SQLite's amalgamation, sqlite3.c and sqlite3.h (Windows build)")
  if(NOT EXISTS ${SQLITE_AMALGAMATION_DIR}/sqlite3.c OR NOT EXISTS ${SQLITE_AMALGAMATION_DIR}/sqlite3.h)
    message(FATAL_ERROR "sqlite3.c not found in SQLITE_AMALGAMATION_DIR (${SQLITE_AMALGAMATION_DIR}): "
                        "run scripts/install-deps.sh all, which makes it, or set SQLITE_AMALGAMATION_DIR")
  endif()
  add_library(sqlite3_amalgamation STATIC ${SQLITE_AMALGAMATION_DIR}/sqlite3.c)
  target_include_directories(sqlite3_amalgamation SYSTEM PUBLIC ${SQLITE_AMALGAMATION_DIR})
  # Threads through the Win32 API; no extension loading (no DLL is loaded at
  # run time).
  target_compile_definitions(sqlite3_amalgamation PRIVATE SQLITE_THREADSAFE=1
                                                          SQLITE_OMIT_LOAD_EXTENSION)
  set_target_properties(sqlite3_amalgamation PROPERTIES COMPILE_WARNING_AS_ERROR OFF
                                                        UNITY_BUILD OFF)
endif()
# xxHash (libxxhash-dev): XXH3-128, the content hash of the files a logged run
# read. Used as headers alone (XXH_INLINE_ALL), so that the Windows build
# needs no library; only xxhash.h itself is put on the include path, not the
# host's /usr/include.
find_path(XXHASH_INCLUDE_DIR xxhash.h NO_CMAKE_FIND_ROOT_PATH DOC "Directory holding xxhash.h")
if(NOT XXHASH_INCLUDE_DIR)
  message(FATAL_ERROR "xxhash.h not found: install libxxhash-dev or set XXHASH_INCLUDE_DIR")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/xxhash-include)
file(CREATE_LINK ${XXHASH_INCLUDE_DIR}/xxhash.h ${CMAKE_BINARY_DIR}/xxhash-include/xxhash.h SYMBOLIC)
add_library(xxhash_headers INTERFACE)
target_include_directories(xxhash_headers SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/xxhash-include)
