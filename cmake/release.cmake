# What a release ships, and its packages: a zip for Windows, a tar.gz for
# Linux, the programs and the documents at the top, the pages the README
# links to in docs/, the simulated SDK in a folder of its own (beside the
# programs it would shadow a real SDK), the licences of the libraries built in
# in licenses/.

set(shipped_documents README.md CONTRIBUTING.md LICENSE CHANGELOG.md docs)
foreach(document ${shipped_documents})
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${document})
    message(FATAL_ERROR "cannot package: ${PROJECT_SOURCE_DIR}/${document} is missing")
  endif()
  if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${document})
    list(APPEND shipped_files ${PROJECT_SOURCE_DIR}/${document})
  endif()
endforeach()

install(TARGETS thermal-capture thermal-record thermal-frame RUNTIME DESTINATION .)
install(FILES ${shipped_files} DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs)
# The licences of the libraries built into the programs: Boost (Beast, Asio).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/licenses/ DESTINATION licenses)
install(FILES $<TARGET_FILE:sim_thermal> $<TARGET_FILE:sim_core> DESTINATION simulated-sdk)

set(CPACK_PACKAGE_NAME thermal-capture)
set(CPACK_PACKAGE_VENDOR "The thermal-capture developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(RELEASE_PACKAGE thermal-capture-${PROJECT_VERSION}-win64.zip)
else()
  set(CPACK_GENERATOR TGZ)
  set(RELEASE_PACKAGE thermal-capture-${PROJECT_VERSION}-linux.tar.gz)
endif()
string(REGEX REPLACE "\\.(zip|tar\\.gz)$" "" CPACK_PACKAGE_FILE_NAME ${RELEASE_PACKAGE})
include(CPack)
