#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

class TMemoryStream;

// Lines of 8-bit text. Text() joins them, each followed by CR LF. Each of
// CR LF, LF CR, CR and LF ends one line.
//
// The lines live in one buffer, each followed by a single LF (a line never
// holds CR or LF itself), so a reply of megabytes of short or empty lines
// costs its own size and not a block of memory per line. Reading the lines
// in order, and deleting the first line again and again, cost each line's
// length.
class TStrings
{
public:
    int Count() const { return m_count; }
    QByteArray operator[](int index) const;
    // Adds the text as a new line; a line end inside it starts another.
    void Add(QByteArrayView line);
    void Delete(int index);
    void Clear();
    QByteArray Text() const;
    void SaveToStream(TMemoryStream &stream) const;
    // Adds text as it came from a byte stream: it continues the last line,
    // and a line end split between two calls (CR | LF, LF | CR) is one.
    void AppendStream(QByteArrayView text);
    // Bytes held for the lines, line ends included.
    qsizetype Size() const { return m_text.size() - m_start; }

private:
    // Start of line `index` in m_text; walks on from the last line found.
    qsizetype lineStart(int index) const;
    void dropConsumed();

    QByteArray m_text;
    qsizetype m_start = 0; // bytes before this belong to deleted lines
    int m_count = 0;
    mutable int m_cursorLine = 0;
    mutable qsizetype m_cursorPos = 0;
    bool m_tailOpen = false;  // the next streamed byte continues the last line
    bool m_pendingCR = false; // the last streamed byte was a CR that may pair with an LF
    bool m_pendingLF = false; // the last streamed byte was an LF that may pair with a CR
};

// The string helpers, and the markup helpers of platform/page/Markup.h.
namespace TextUtil {

// The whole of `text` read as a number in `base`, as QString::toInt reads
// it; nothing where it is no such number or does not fit.
inline std::optional<int> ParseInt(QStringView text, int base = 10)
{
    bool ok = false;
    const int value = text.toInt(&ok, base);
    return ok ? std::optional<int>(value) : std::nullopt;
}

inline std::optional<uint> ParseUInt(QStringView text, int base = 10)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, base);
    return ok ? std::optional<uint>(value) : std::nullopt;
}

inline std::optional<qlonglong> ParseLongLong(QStringView text, int base = 10)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, base);
    return ok ? std::optional<qlonglong>(value) : std::nullopt;
}

// Whether `name` is `candidate`, letter case aside: names of properties,
// events and elements.
inline bool IsName(QStringView name, QLatin1StringView candidate)
{
    return name.compare(candidate, Qt::CaseInsensitive) == 0;
}
inline bool IsName(QStringView name, const char *candidate)
{
    return IsName(name, QLatin1StringView(candidate));
}

inline bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Whether `text` holds the name `name` at `at`, letter case aside, and no
// further letter, digit or '-', '_', ':' after it.
inline bool StartsWithName(QStringView text, qsizetype at, QLatin1StringView name)
{
    if (text.size() - at < name.size() || text.mid(at, name.size()).compare(name, Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype after = at + name.size();
    if (after >= text.size())
        return true;
    const QChar c = text[after];
    return !(c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':');
}

} // namespace TextUtil
