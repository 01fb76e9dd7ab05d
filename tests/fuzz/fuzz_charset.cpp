// The character set of a page: its declaration and the decoding.
#include "platform/TextDecoding.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray charset = DeclaredCharset(bytes);
    if (charset != charset.toLower())
        std::abort();
    const QString text = DecodeHtml(bytes);
    // Windows-1252 maps every byte to exactly one character.
    if (DecodeWindows1252(bytes).size() != bytes.size())
        std::abort();
    (void)text;
    return 0;
}
