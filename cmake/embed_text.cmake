# cmake -DINPUT=FILE -DOUTPUT=HEADER -DNAME=CONSTANT -P embed_text.cmake
# Writes HEADER: the text of FILE as the C++ constant NAME, so that the file
# stays what it is in the source tree (a script, a style sheet) and is still
# inside the program.
file(READ ${INPUT} text)
if(text MATCHES "\\)embedded\"")
  message(FATAL_ERROR "${INPUT} holds the raw string's end, )embedded\"")
endif()
# A page's script or style sheet goes into every page: without the
# indentation and the comment lines, which only its reader needs.
if(INPUT MATCHES "\\.(js|css)$")
  string(REGEX REPLACE "\n[ ]+" "\n" text "${text}")
  string(REGEX REPLACE "\n//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "\n\n+" "\n" text "${text}")
endif()
get_filename_component(name ${INPUT} NAME)
file(WRITE ${OUTPUT}.new
     "// Generated from ${name} at build time: edit that file.\n#pragma once\n\n"
     "inline constexpr char ${NAME}[] = R\"embedded(${text})embedded\";\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
