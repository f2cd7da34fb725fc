# Writes the bytes of INPUT into OUTPUT as a C++ source that defines NAME, a function answering
# them as a span: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P EmbedBytes.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR count "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
       bytes "${bytes}")
file(WRITE ${OUTPUT}.new
  "// Generated from ${INPUT} by cmake/EmbedBytes.cmake.\n"
  "#include <cstdint>\n#include <span>\n\n"
  "std::span<const uint8_t> ${NAME}() {\n"
  "  static const uint8_t kBytes[${count}] = {\n    ${bytes}};\n"
  "  return kBytes;\n}\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
