// The character set of a page: its declaration and the decoding. A page
// that declares no character set is read as UTF-8 where its bytes are valid
// UTF-8 and as Windows-1252 where they are not; one that declares Latin-1,
// ASCII or Windows-1252 is read as Windows-1252, whatever its bytes. The
// readings to compare with are worked out here, byte by byte.
#include "platform/base/TextDecoding.h"

#include <QList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// Windows-1252's characters for 0x80..0x9F; the five bytes it leaves
// unassigned stand for the control characters of the same number.
constexpr char16_t kHigh[] = u"\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D"
                             u"\u017D\u008F\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A"
                             u"\u0153\u009D\u017E\u0178";
static_assert(std::size(kHigh) == 32 + 1);

QString windows1252(QByteArrayView bytes)
{
    QString text;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text += b >= 0x80 && b < 0xA0 ? QChar(kHigh[b - 0x80]) : QChar(char16_t(b));
    }
    return text;
}

// The text of valid UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF, no sequence cut short), a byte-order mark at the start being no
// text; nothing for anything else.
std::optional<QString> utf8(QByteArrayView bytes)
{
    QList<char32_t> points;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        int more = 0;
        char32_t point = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            point = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            point = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            point = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            point = lead & 0x07;
            least = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + more >= bytes.size())
            return std::nullopt; // cut short
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            point = (point << 6) | (next & 0x3F);
        }
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return std::nullopt;
        points << point;
        i += 1 + more;
    }
    if (!points.isEmpty() && points.first() == 0xFEFF)
        points.removeFirst();
    return QString::fromUcs4(points.constData(), points.size());
}

bool latinFamily(const QByteArray &charset)
{
    static const QByteArrayList names = {"windows-1252", "cp1252",   "iso-8859-1", "latin1",
                                         "iso8859-1",    "us-ascii", "ascii"};
    return names.contains(charset);
}

[[noreturn]] void failed(const char *what, QByteArrayView bytes)
{
    std::fprintf(stderr, "%s, for %lld bytes\n", what, static_cast<long long>(bytes.size()));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray charset = DeclaredCharset(bytes);
    if (charset != charset.toLower())
        failed("a declared character set not in lower case", bytes);
    const QString text = DecodeHtml(bytes);
    if (DecodeWindows1252(bytes) != windows1252(bytes))
        failed("Windows-1252 read otherwise than byte by byte", bytes);
    if (charset.isEmpty()) {
        const std::optional<QString> asUtf8 = utf8(bytes);
        if (asUtf8 && text != *asUtf8)
            failed("valid UTF-8 without a declaration read otherwise than as UTF-8", bytes);
        if (!asUtf8 && text != windows1252(bytes))
            failed("invalid UTF-8 without a declaration read otherwise than as Windows-1252", bytes);
    } else if (latinFamily(charset) && text != windows1252(bytes)) {
        failed("a page declaring Latin-1, ASCII or Windows-1252 read otherwise than as Windows-1252", bytes);
    }
    return 0;
}
