#include "platform/page/Markup.h"

#include "platform/base/Strings.h"

#include <algorithm>

namespace {
// Names longer than this are not written.
constexpr int kLongestName = 64;
} // namespace

bool TextUtil::IsPlainName(QStringView name, bool element)
{
    if (name.isEmpty() || name.size() > kLongestName)
        return false;
    const auto plain = [](QChar c, bool first) {
        return (c >= u'a' && c <= u'z') || c == u'_' || c == u':'
               || (!first && ((c >= u'0' && c <= u'9') || c == u'-' || c == u'.'));
    };
    if (!plain(name[0], true) || (element && !TextUtil::IsAsciiLetter(name[0])))
        return false;
    return std::all_of(name.begin() + 1, name.end(), [&](QChar c) { return plain(c, false); });
}

// Where the character reference that begins at `at` ends (after its ';'),
// when the engine would read one there from what lies in `text`; -1 when
// the '&' stands for itself. The engine reads up to nine characters to a
// ';', none of them a space; those characters are copied as they are, so
// it decodes them as it would have in the page. A reference that reaches
// past `text` (into a tag or a quote) never decodes.
qsizetype TextUtil::ReferenceEnd(QStringView text, qsizetype at)
{
    for (qsizetype i = at + 1; i < text.size() && i - at <= 9; ++i) {
        const QChar c = text[i];
        if (c == u';')
            return i - at >= 2 ? i + 1 : -1;
        if (c.isSpace() || c == u'<' || c == u'>' || c == u'"')
            return -1;
    }
    return -1;
}

std::optional<char32_t> TextUtil::NumericReferenceValue(QStringView reference)
{
    if (!reference.startsWith(u"&#") || !reference.endsWith(u';'))
        return std::nullopt;
    QStringView digits = reference.sliced(2, reference.size() - 3);
    int base = 10;
    if (digits.startsWith(u'x') || digits.startsWith(u'X')) {
        digits = digits.sliced(1);
        base = 16;
    }
    const std::optional<uint> value = TextUtil::ParseUInt(digits, base);
    if (!value || *value > 0x10FFFF)
        return std::nullopt;
    return char32_t(*value);
}

// Appends `text` so that the engine reads it as the page's text: '<', '>'
// and '"' as references, a '&' as written where it begins a reference.
void TextUtil::AppendText(QString &out, QStringView text, bool references)
{
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char *escaped = nullptr;
        if (c == u'<')
            escaped = "&lt;";
        else if (c == u'>')
            escaped = "&gt;";
        else if (c == u'"')
            escaped = "&quot;";
        else if (c == u'&') {
            const qsizetype end = references ? TextUtil::ReferenceEnd(text, i) : -1;
            if (end > 0) {
                i = end - 1;
                continue;
            }
            escaped = "&amp;";
        }
        if (!escaped)
            continue;
        out += text.mid(from, i - from);
        out += QLatin1StringView(escaped);
        from = i + 1;
    }
    out += text.mid(from);
}

// A start tag without its '>': its name and the attributes the engine
// would use, each value quoted anew.
QString TextUtil::TagText(QLatin1StringView name, const QList<THtmlAttribute> &attributes)
{
    QString tag = u'<' + name;
    for (const THtmlAttribute &a : attributes) {
        // Names and ids name places for links to go to, and links go nowhere
        // here; the engine keeps each name in a format of its own, and
        // formats that differ only in their names hash alike, so that each
        // new name is compared with every other.
        if (!TextUtil::IsPlainName(a.key, false) || a.key == QLatin1StringView("id")
            || a.key == QLatin1StringView("name"))
            continue;
        tag += u' ' + a.key + QLatin1StringView("=\"");
        TextUtil::AppendText(tag, a.value, a.decoded);
        tag += u'"';
    }
    return tag;
}
