# Writes OUTPUT, a header that holds INPUT's text as the string constant
# NAME: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P embed_web_file.cmake
file(READ "${INPUT}" body)
file(WRITE "${OUTPUT}" "#pragma once\n#include <string_view>\nnamespace tavro_serve {\n"
  "inline constexpr std::string_view ${NAME} = R\"TAVRO_WEB_FILE(${body})TAVRO_WEB_FILE\";\n}\n")
