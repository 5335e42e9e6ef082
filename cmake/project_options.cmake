# Settings every target of the project shares.

# Our own code builds without a single warning on both compilers; third-party
# code (googletest) keeps its own flags.
add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror)
target_include_directories(project_warnings INTERFACE ${PROJECT_SOURCE_DIR})

# On Windows every binary carries its own C++ runtime, so that it needs no DLL
# beyond those every Windows has.
add_library(project_runtime INTERFACE)
if(WIN32)
  target_link_options(project_runtime INTERFACE -static)
else()
  target_link_options(project_runtime INTERFACE -static-libstdc++ -static-libgcc)
endif()

if(CMAKE_CROSSCOMPILING AND WIN32)
  # Windows programs run under Wine, in a prefix private to this build.
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
endif()
