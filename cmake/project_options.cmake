# Settings every target of the project shares.

# Our own code builds without a single warning on both compilers; the test
# command (scripts/test.sh) makes warnings errors with
# CMAKE_COMPILE_WARNING_AS_ERROR, a user's build does not. Third-party code
# keeps its own flags.
add_library(project_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(project_warnings INTERFACE -Wall -Wextra -Wpedantic)
elseif(MSVC)
  target_compile_options(project_warnings INTERFACE /W4)
endif()

# Where the three programs are built, side by side: one folder to put on PATH.
set(PROGRAM_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# The source tree is the include root: "platform/files.h", "formats/npy.h".
add_library(project_headers INTERFACE)
target_include_directories(project_headers INTERFACE ${PROJECT_SOURCE_DIR})

# Each binary carries its own C++ runtime: on Windows it then needs no DLL
# beyond those every Windows has.
add_library(project_runtime INTERFACE)
if(MINGW)
  target_link_options(project_runtime INTERFACE -static)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT WIN32)
  target_link_options(project_runtime INTERFACE -static-libstdc++ -static-libgcc)
endif()

# add_version_info(TARGET DESCRIPTION): on Windows, the program's file
# properties (version, description, product, original file name).
function(add_version_info target description)
  if(WIN32)
    set(program ${target})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in
                   ${CMAKE_BINARY_DIR}/version-info/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/version-info/${target}.rc)
  endif()
endfunction()

if(CMAKE_CROSSCOMPILING AND WIN32)
  # Windows programs run under Wine, in a prefix private to this build.
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
endif()

# embed_text(TARGET NAME FILE): the text of FILE as the constant NAME in the
# header FILE's name + ".h" (page.js: page.js.h), generated at build time
# beside TARGET's other outputs and found on TARGET's include path.
function(embed_text target name file)
  get_filename_component(base ${file} NAME)
  set(header ${CMAKE_CURRENT_BINARY_DIR}/embedded/${base}.h)
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/${file} -DOUTPUT=${header}
            -DNAME=${name} -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE ${header})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/embedded)
endfunction()
