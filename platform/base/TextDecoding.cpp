#include "platform/base/TextDecoding.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// How far into the page a declaration is looked for.
constexpr qsizetype kDeclarationWindow = 4096;

// 0x80..0x9F of Windows-1252; 0 marks the five unassigned bytes, which map
// to the same code points as in Latin-1.
constexpr char16_t kWin1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

QString DecodeWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        char16_t u = b;
        if (b >= 0x80 && b < 0xA0 && kWin1252High[b - 0x80] != 0)
            u = kWin1252High[b - 0x80];
        *out++ = QChar(u);
    }
    return text;
}

QByteArray DeclaredCharset(QByteArrayView html)
{
    const QString head = QString::fromLatin1(html.first(std::min(html.size(), kDeclarationWindow)));
    static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*\\bcharset\\s*=\\s*[\"']?\\s*([A-Za-z0-9._:-]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = meta.match(head);
    if (!match.hasMatch())
        return {};
    return match.captured(1).toLatin1().toLower();
}

QString DecodeHtml(QByteArrayView html)
{
    const QByteArray charset = DeclaredCharset(html);
    if (charset == "utf-8" || charset == "utf8") {
        return QString::fromUtf8(html);
    }
    // Browsers read Latin-1 and ASCII declarations as Windows-1252 too.
    if (charset == "windows-1252" || charset == "cp1252" || charset == "iso-8859-1" || charset == "latin1"
        || charset == "iso8859-1" || charset == "us-ascii" || charset == "ascii") {
        return DecodeWindows1252(html);
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(html);
    }
    // Undeclared: UTF-8 where it is valid, decoded once.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(html);
    return utf8.hasError() ? DecodeWindows1252(html) : text;
}
