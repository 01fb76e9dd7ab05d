# Writes a C++ source that returns the bytes of INPUT from a function FUNCTION.
# cmake -DINPUT=... -DOUTPUT=... -DFUNCTION=... -P embed.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
# One string literal of \x escapes: a compiler reads it many times faster
# than an initializer of as many characters (a font: 6 s with the
# sanitizers, and as many seconds with every build). Each escape is followed
# by another or by the closing quote, never by a hex digit it would take in.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n"
"#include \"resources/embedded.h\"\n"
"namespace { const char kData[] = \"${bytes}\"; }\n"
"QByteArrayView ${FUNCTION}() { return QByteArrayView(kData, ${size}); }\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
