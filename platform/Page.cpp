#include "platform/Page.h"

#include <QList>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

constexpr QChar kZeroWidthSpace(0x200B);

bool startsWithCI(QStringView text, qsizetype at, QLatin1StringView word)
{
    return text.size() - at >= word.size() && text.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':';
}

// One piece of markup or text, as the text engine reads it.
struct Token
{
    enum Kind { Text, StartTag, EndTag, Other, Unterminated, End };
    Kind kind = End;
    qsizetype begin = 0;
    qsizetype end = 0;
    QStringView name; // of a tag, as written
    bool selfClosing = false;
    // The name in lower case, for the known names (all short and ASCII);
    // empty for any other.
    std::array<char, 12> lower{};
    std::size_t lowerLength = 0;
    std::string_view key() const { return {lower.data(), lowerLength}; }
};

Token tag(Token::Kind kind, qsizetype begin, qsizetype end, QStringView name, bool selfClosing)
{
    Token t{kind, begin, end, name, selfClosing};
    if (name.size() > qsizetype(t.lower.size()))
        return t;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c >= 128)
            return t;
        t.lower[i] = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    t.lowerLength = std::size_t(name.size());
    return t;
}

class Scanner
{
public:
    explicit Scanner(QStringView html) : m_in(html) {}

    qsizetype position() const { return m_pos; }
    void skipTo(qsizetype pos) { m_pos = pos; }

    Token next()
    {
        const qsizetype size = m_in.size();
        if (m_pos >= size)
            return {};
        const qsizetype start = m_pos;
        // Text runs to the next '<' that begins markup; a '<' that begins
        // none ("a < b", "<4") is text.
        qsizetype at = m_pos;
        while (at < size) {
            at = m_in.indexOf(u'<', at);
            if (at < 0) {
                at = size;
                break;
            }
            if (beginsMarkup(at))
                break;
            ++at;
        }
        if (at > start) {
            m_pos = at;
            return {Token::Text, start, at, {}, false};
        }
        return markup();
    }

    // Where the end tag of a raw-text element (script, style) begins, or the
    // end of the page.
    qsizetype rawTextEnd(qsizetype from, QLatin1StringView name) const
    {
        for (qsizetype at = m_in.indexOf(u"</", from); at >= 0; at = m_in.indexOf(u"</", at + 2)) {
            if (startsWithCI(m_in, at + 2, name)
                && (at + 2 + name.size() >= m_in.size() || !isNameChar(m_in[at + 2 + name.size()])))
                return at;
        }
        return m_in.size();
    }

private:
    bool beginsMarkup(qsizetype at) const
    {
        if (at + 1 >= m_in.size())
            return false;
        const QChar next = m_in[at + 1];
        return isAsciiLetter(next) || next == u'/' || next == u'!' || next == u'?';
    }

    Token markup()
    {
        const qsizetype size = m_in.size();
        const qsizetype start = m_pos;
        if (startsWithCI(m_in, start, QLatin1StringView("<!--"))) {
            const qsizetype close = m_in.indexOf(u"-->", start + 4);
            m_pos = close < 0 ? size : close + 3;
            return {Token::Other, start, m_pos, {}, false};
        }
        const QChar kind = m_in[start + 1];
        if (kind == u'!' || kind == u'?' || (kind == u'/' && !(start + 2 < size && isAsciiLetter(m_in[start + 2])))) {
            const qsizetype close = m_in.indexOf(u'>', start);
            m_pos = close < 0 ? size : close + 1;
            return {close < 0 ? Token::Unterminated : Token::Other, start, m_pos, {}, false};
        }
        const bool closing = kind == u'/';
        qsizetype i = start + (closing ? 2 : 1);
        const qsizetype nameStart = i;
        while (i < size && isNameChar(m_in[i]))
            ++i;
        const QStringView name = m_in.mid(nameStart, i - nameStart);
        // Attributes: a quote opens a value only right after '=', as the
        // engine reads them, and a '>' inside the value does not end the tag.
        bool afterEquals = false;
        QChar previous;
        while (i < size) {
            const QChar c = m_in[i];
            if (c == u'>') {
                m_pos = i + 1;
                return tag(closing ? Token::EndTag : Token::StartTag, start, m_pos, name, previous == u'/');
            }
            if (afterEquals && (c == u'"' || c == u'\'')) {
                const qsizetype close = m_in.indexOf(c, i + 1);
                if (close < 0)
                    break;
                i = close + 1;
                afterEquals = false;
                previous = c;
                continue;
            }
            if (c == u'=')
                afterEquals = true;
            else if (!c.isSpace())
                afterEquals = false;
            previous = c;
            ++i;
        }
        m_pos = size;
        return tag(Token::Unterminated, start, size, name, false);
    }

    QStringView m_in;
    qsizetype m_pos = 0;
};

bool nameIn(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that never hold others, or whose end tag may be left out: they
// do not add to the nesting.
bool isUncounted(std::string_view name)
{
    return nameIn(name, {"area",  "base",   "br",    "col",   "embed", "hr",       "img",  "input", "link", "meta",
                         "param", "source", "track", "wbr",   "p",     "li",       "dt",   "dd",    "tr",   "td",
                         "th",    "option", "thead", "tbody", "tfoot", "colgroup", "html", "head",  "body"});
}

bool isTablePart(std::string_view name)
{
    return nameIn(name, {"tr", "td", "th", "thead", "tbody", "tfoot", "caption", "col", "colgroup"});
}

bool isList(std::string_view name)
{
    return name == "ul" || name == "ol";
}

// Elements that begin or end a paragraph of their own.
bool isBlock(std::string_view name)
{
    return nameIn(name, {"p",  "div", "li",     "dt",         "dd",      "tr",      "td",    "th", "h1",
                         "h2", "h3",  "h4",     "h5",         "h6",      "pre",     "table", "ul", "ol",
                         "dl", "hr",  "center", "blockquote", "address", "caption", "body"});
}

bool isPreformatted(std::string_view name)
{
    return nameIn(name, {"pre", "xmp", "listing", "plaintext"});
}

// The length of the character reference at `at` ('&' included), or 1 when
// the '&' does not begin one.
qsizetype referenceLength(QStringView html, qsizetype at)
{
    constexpr qsizetype kLongest = 40;
    qsizetype i = at + 1;
    const qsizetype end = std::min(html.size(), at + kLongest);
    if (i < end && html[i] == u'#')
        ++i;
    const qsizetype nameStart = i;
    while (i < end && html[i].isLetterOrNumber() && html[i].unicode() < 128)
        ++i;
    if (i == nameStart)
        return 1;
    if (i < html.size() && html[i] == u';')
        ++i;
    return i - at;
}

// Whether applying the page's style sheets would cost more than the bound:
// every element that a start tag opens, times every rule ('{') of every
// style sheet. The engine reads markup inside a style element as markup (it
// only hides it), so this scan does too.
bool styleSheetsTooCostly(QStringView html, qint64 maxWork)
{
    Scanner scan(html);
    qint64 elements = 0;
    qint64 rules = 0;
    int styleDepth = 0;
    for (Token t = scan.next(); t.kind != Token::End; t = scan.next()) {
        if (t.kind == Token::Text && styleDepth > 0) {
            rules += html.mid(t.begin, t.end - t.begin).count(u'{');
        } else if (t.kind == Token::StartTag) {
            ++elements;
            if (t.key() == "style" && !t.selfClosing)
                ++styleDepth;
            else if (t.key() == "script" && !t.selfClosing)
                scan.skipTo(scan.rawTextEnd(t.end, QLatin1StringView("script")));
        } else if (t.kind == Token::EndTag && t.key() == "style") {
            styleDepth = std::max(0, styleDepth - 1);
        }
    }
    return rules * elements > maxWork;
}

class Shaper
{
public:
    Shaper(QStringView html, const TPageBounds &bounds) : m_in(html), m_bounds(bounds), m_scan(html)
    {
        m_page.Html.reserve(std::min<qsizetype>(html.size() + html.size() / std::max(1, bounds.MaxRun) + 64,
                                                qsizetype(bounds.MaxCharacters) * 8 + 4096));
        m_page.StylesDropped = styleSheetsTooCostly(html, bounds.MaxStyleWork);
    }

    TShapedPage run()
    {
        for (Token t = m_scan.next(); t.kind != Token::End && !m_page.Cut; t = m_scan.next()) {
            switch (t.kind) {
            case Token::Text: text(t.begin, t.end); break;
            case Token::StartTag: startTag(t); break;
            case Token::EndTag: endTag(t); break;
            case Token::Other: m_page.Html += m_in.mid(t.begin, t.end - t.begin); break;
            case Token::Unterminated: // the engine would not show it either
            case Token::End: break;
            }
        }
        return std::move(m_page);
    }

private:
    QString &out() { return m_page.Html; }

    // Ends the page here: what is open is closed, and the notice follows.
    void cut()
    {
        for (qsizetype i = m_open.size(); i-- > 0;)
            out() += QLatin1StringView("</") + m_open[i] + u'>';
        out() += QLatin1StringView("<p>") + PageCutNotice() + QLatin1StringView("</p>");
        m_page.Cut = true;
    }

    void newBlock()
    {
        m_blockLength = 0;
        m_run = 0;
    }

    void startTag(const Token &t)
    {
        const std::string_view name = t.key();
        if (m_pieces >= m_bounds.MaxPieces) {
            cut();
            return;
        }
        const bool table = name == "table";
        const bool list = isList(name);
        // Rows and cells of a table that was left out go with it; those
        // outside any table go too (the engine would make up a table for
        // them).
        if (isTablePart(name) && (m_tableDepth == 0 || m_tableDepth > m_bounds.MaxTableNesting))
            return;
        if (name == "td" || name == "th") {
            if (m_cells >= m_bounds.MaxTableCells) {
                cut();
                return;
            }
            ++m_cells;
        }
        m_run = 0;
        if (isBlock(name))
            newBlock();
        if (name == "li" && !m_listItems.isEmpty()) {
            // The engine numbers a list's items in time that grows with the
            // square of their count: a long list goes on as a new one.
            int &items = m_listItems.last();
            if (items > 0 && items % m_bounds.MaxListItems == 0) {
                const QString &list = m_open[m_listAt.last()];
                out() += QLatin1StringView("</") + list + u'>' + u'<' + list;
                if (list == QLatin1StringView("ol"))
                    out() += QLatin1StringView(" start=\"") + QString::number(items + 1) + u'"';
                out() += u'>';
            }
            ++items;
        }

        bool keep = true;
        if (!isUncounted(name) && !t.selfClosing) {
            ++m_depth;
            m_tableDepth += table ? 1 : 0;
            m_listDepth += list ? 1 : 0;
            keep = m_depth <= m_bounds.MaxNesting && (!table || m_tableDepth <= m_bounds.MaxTableNesting)
                   && (!list || m_listDepth <= m_bounds.MaxListNesting);
            if (keep) {
                m_open.append(name.empty() ? t.name.toString().toLower()
                                           : QString::fromLatin1(name.data(), qsizetype(name.size())));
                if (list) {
                    m_listItems.append(0);
                    m_listAt.append(m_open.size() - 1);
                }
            }
            m_kept.append(keep);
        }
        if (keep) {
            out() += m_in.mid(t.begin, t.end - t.begin);
            m_pieces += weight();
        }
        if (isPreformatted(name) && !t.selfClosing)
            ++m_preDepth;

        if (t.selfClosing)
            return;
        if (name == "style")
            ++m_styleDepth;
        // Scripts never run: left out.
        if (name == "script")
            m_scan.skipTo(m_scan.rawTextEnd(t.end, QLatin1StringView("script")));
    }

    void endTag(const Token &t)
    {
        const std::string_view name = t.key();
        if (isTablePart(name) && (m_tableDepth == 0 || m_tableDepth > m_bounds.MaxTableNesting))
            return;
        m_run = 0;
        if (isBlock(name))
            newBlock();
        if (isPreformatted(name))
            m_preDepth = std::max(0, m_preDepth - 1);
        if (name == "style")
            m_styleDepth = std::max(0, m_styleDepth - 1);
        if (isUncounted(name)) {
            out() += m_in.mid(t.begin, t.end - t.begin);
            return;
        }
        if (m_depth == 0) {
            out() += m_in.mid(t.begin, t.end - t.begin); // a stray end tag
            return;
        }
        --m_depth;
        const bool kept = m_kept.takeLast();
        if (name == "table")
            m_tableDepth = std::max(0, m_tableDepth - 1);
        if (isList(name))
            m_listDepth = std::max(0, m_listDepth - 1);
        if (kept) {
            if (!m_listAt.isEmpty() && m_listAt.last() == m_open.size() - 1) {
                m_listAt.removeLast();
                m_listItems.removeLast();
            }
            m_open.removeLast();
            out() += m_in.mid(t.begin, t.end - t.begin);
        }
    }

    void text(qsizetype begin, qsizetype end)
    {
        // A style sheet is not laid out: copied whole, or left out when it
        // would cost too much.
        if (m_styleDepth > 0) {
            if (!m_page.StylesDropped)
                out() += m_in.mid(begin, end - begin);
            return;
        }
        qsizetype pos = begin;
        while (pos < end) {
            const QChar c = m_in[pos];
            if (c.isSpace()) {
                if (m_preDepth > 0 && (c == u'\n' || c == u'\r')) {
                    // Each line of preformatted text is a paragraph.
                    if (c == u'\r' && pos + 1 < end && m_in[pos + 1] == u'\n') {
                        out() += c;
                        ++pos;
                    }
                    if (m_pieces >= m_bounds.MaxPieces || m_characters >= m_bounds.MaxCharacters) {
                        cut();
                        return;
                    }
                    m_pieces += weight();
                    m_characters += weight();
                    newBlock();
                    out() += m_in[pos];
                    ++pos;
                    continue;
                }
                // Outside preformatted text a run of spaces shows as one:
                // a long one is cut short.
                qsizetype spaces = pos + 1;
                while (m_preDepth == 0 && spaces < end && m_in[spaces].isSpace())
                    ++spaces;
                const qsizetype kept = std::min<qsizetype>(spaces - pos, m_bounds.MaxRun);
                if (!count(int(kept)))
                    return;
                out() += m_in.mid(pos, kept);
                pos = spaces;
                m_run = 0;
                if (m_blockLength >= m_bounds.MaxBlock) {
                    out() += QLatin1StringView("<div></div>");
                    newBlock();
                }
                continue;
            }
            // One visible character: a character reference, a surrogate pair
            // or a single code unit.
            qsizetype length = 1;
            if (c == u'&')
                length = referenceLength(m_in, pos);
            else if (c.isHighSurrogate() && pos + 1 < end && m_in[pos + 1].isLowSurrogate())
                length = 2;
            if (!count())
                return;
            if (++m_run > m_bounds.MaxRun) {
                if (m_blockLength >= m_bounds.MaxBlock) {
                    out() += QLatin1StringView("<div></div>");
                    m_blockLength = 1;
                } else {
                    out() += kZeroWidthSpace;
                }
                m_run = 1;
            }
            out() += m_in.mid(pos, length);
            pos += length;
        }
    }

    // A table is laid out whole, each cell at least twice (to find the
    // column widths), and a table inside it again for each of those: what a
    // table holds costs twice as much for each level of tables around it.
    int weight() const { return 1 << std::min(m_tableDepth, m_bounds.MaxTableNesting); }

    // Counts `n` characters; false when the page is cut before them.
    bool count(int n = 1)
    {
        if (m_characters >= m_bounds.MaxCharacters) {
            cut();
            return false;
        }
        m_characters += n * weight();
        m_blockLength += n;
        return true;
    }

    QStringView m_in;
    const TPageBounds &m_bounds;
    Scanner m_scan;
    TShapedPage m_page;
    QList<QString> m_open;  // counted elements kept and still open
    QList<bool> m_kept;     // for each counted element open: whether it was kept
    QList<int> m_listAt;    // where in m_open the lists kept and open are
    QList<int> m_listItems; // how many items each of them has
    int m_depth = 0;
    int m_tableDepth = 0;
    int m_listDepth = 0;
    int m_preDepth = 0;
    int m_styleDepth = 0;
    int m_run = 0;
    int m_blockLength = 0;
    int m_characters = 0;
    int m_pieces = 0;
    int m_cells = 0;
};

} // namespace

QString PageCutNotice()
{
    return QStringLiteral("[The page is cut here: the rest is too long to show.]");
}

TShapedPage ShapePage(QStringView html, const TPageBounds &bounds)
{
    return Shaper(html, bounds).run();
}
