#include "platform/Page.h"

#include "platform/Strings.h"

#include <QList>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr QChar kZeroWidthSpace(0x200B);
constexpr int kTablePieces = 4;
// How far beyond its size a piece grows to keep a list item or a table row
// whole.
constexpr int kOverflow = 2;
// What a table cell costs, in characters of its piece.
constexpr int kCellCost = 40;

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
    return nameIn(name, {"area", "base",  "br",    "col",    "embed",    "hr",   "img",  "input",
                         "link", "meta",  "param", "source", "track",    "wbr",  "tr",   "td",
                         "th",   "thead", "tbody", "tfoot",  "colgroup", "html", "head", "body"});
}

// Elements that the engine closes when one like them begins right inside
// them. Anywhere else (a paragraph inside an item inside a paragraph ...)
// they nest, and count as any other.
bool closesItsLike(std::string_view name)
{
    return nameIn(name, {"p", "li", "dt", "dd", "option"});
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

// The work of applying the page's style sheets: every rule ('{') of every
// style sheet tried on every element, and each try goes up through the
// element's ancestors. The engine reads markup inside a style element as
// markup (it only hides it), so this scan does too, and it nests elements
// as the engine does (see closesItsLike), up to the nesting bound.
qint64 styleWork(QStringView html, int maxNesting)
{
    Scanner scan(html);
    qint64 ancestry = 0; // the elements, each counted once and once more for each ancestor
    qint64 rules = 0;
    int styleDepth = 0;
    std::vector<std::string> open;
    int beyond = 0;
    for (Token t = scan.next(); t.kind != Token::End; t = scan.next()) {
        const std::string_view name = t.key();
        if ((t.kind == Token::Text || t.kind == Token::Other) && styleDepth > 0) {
            // Rules may hide in a comment, where the engine reads them too.
            rules += html.mid(t.begin, t.end - t.begin).count(u'{');
        } else if (t.kind == Token::StartTag && styleDepth > 0) {
            styleDepth += name == "style" && !t.selfClosing ? 1 : 0; // left out by the shaper
        } else if (t.kind == Token::StartTag) {
            if (closesItsLike(name) && beyond == 0 && !open.empty() && open.back() == name)
                open.pop_back();
            ancestry += 1 + qint64(open.size()) + beyond;
            if (!isUncounted(name) && !t.selfClosing) {
                if (int(open.size()) < maxNesting)
                    open.emplace_back(name);
                else
                    ++beyond;
            }
            if (name == "style" && !t.selfClosing)
                ++styleDepth;
            else if (name == "script" && !t.selfClosing)
                scan.skipTo(scan.rawTextEnd(t.end, QLatin1StringView("script")));
        } else if (t.kind == Token::EndTag) {
            if (styleDepth > (name == "style" ? 1 : 0)) {
                styleDepth -= name == "style" ? 1 : 0;
                continue;
            }
            if (name == "style")
                styleDepth = 0;
            if (isUncounted(name))
                continue;
            if (beyond > 0) {
                --beyond;
                continue;
            }
            const auto at = std::find(open.rbegin(), open.rend(), name);
            if (at != open.rend())
                open.erase(std::next(at).base(), open.end());
        }
    }
    return rules * ancestry;
}

} // namespace

class TPageShaper::Shaper
{
public:
    Shaper(QStringView html, const TPageBounds &bounds) : m_in(html), m_bounds(bounds), m_scan(html)
    {
        m_stylesDropped = styleWork(html, bounds.MaxNesting) > bounds.MaxStyleWork;
        m_carryStyles = !m_stylesDropped;
    }

    bool atEnd() const { return m_ended && m_ready.isEmpty(); }
    bool cut() const { return m_cut; }
    bool stylesDropped() const { return m_stylesDropped; }

    QString nextPiece()
    {
        while (m_ready.isEmpty() && !m_ended) {
            const Token t = m_cut ? Token{} : m_scan.next();
            switch (t.kind) {
            case Token::Text: text(t.begin, t.end); break;
            case Token::StartTag: startTag(t); break;
            case Token::EndTag: endTag(t); break;
            case Token::Other:
                if (m_styleDepth > 0)
                    text(t.begin, t.end); // a style sheet in a comment
                else
                    copy(t.begin, t.end);
                break;
            case Token::Unterminated: break; // the engine would not show it either
            case Token::End:
                m_ready.append(std::exchange(m_out, {}));
                m_ended = true;
                break;
            }
        }
        return m_ready.isEmpty() ? QString() : m_ready.takeFirst();
    }

private:
    // An element open where the scan is, kept or left out.
    struct Open
    {
        QString name;
        QStringView tag; // its start tag, to open it again in the next piece
        bool kept = false;
        int items = -1; // a kept list's items so far
        // A kept table's row and cell open now, to open them again too.
        QStringView row;
        QStringView cell;
    };

    void copy(qsizetype begin, qsizetype end) { m_out += m_in.mid(begin, end - begin); }

    // A start tag without its name and id attributes. They name places for
    // links to go to, and links go nowhere here; the engine keeps each name
    // in a format of its own, and formats that differ only in their names
    // hash alike, so that each new name is compared with every other.
    void copyStartTag(const Token &t)
    {
        qsizetype copied = t.begin;
        qsizetype i = t.name.isEmpty() ? t.begin + 1 : t.name.data() - m_in.data() + t.name.size();
        while (i < t.end) {
            if (!isNameChar(m_in[i])) {
                ++i;
                continue;
            }
            const qsizetype start = i;
            while (i < t.end && isNameChar(m_in[i]))
                ++i;
            const QStringView name = m_in.mid(start, i - start);
            qsizetype at = i;
            while (at < t.end && m_in[at].isSpace())
                ++at;
            if (at < t.end && m_in[at] == u'=') {
                ++at;
                while (at < t.end && m_in[at].isSpace())
                    ++at;
                if (at < t.end && (m_in[at] == u'"' || m_in[at] == u'\'')) {
                    const qsizetype close = m_in.indexOf(m_in[at], at + 1);
                    at = close < 0 || close >= t.end ? t.end - 1 : close + 1;
                } else {
                    while (at < t.end && !m_in[at].isSpace() && m_in[at] != u'>')
                        ++at;
                }
                i = at;
            }
            if (IsName(name, QLatin1StringView("id")) || IsName(name, QLatin1StringView("name"))) {
                copy(copied, start);
                copied = i;
            }
        }
        copy(copied, t.end);
    }

    // Ends the page here: what is open is closed, and the notice follows.
    void cutPage()
    {
        closeOpen();
        m_out += QLatin1StringView("<p>") + PageCutNotice() + QLatin1StringView("</p>");
        m_cut = true;
    }

    void closeOpen()
    {
        for (qsizetype i = m_open.size(); i-- > 0;) {
            if (m_open[i].kept)
                m_out += QLatin1StringView("</") + m_open[i].name + u'>';
        }
    }

    // Ends the piece here and begins the next with the page's style sheets
    // and with what is open.
    void breakPiece()
    {
        // A paragraph begun with nothing in it yet: the engine would leave
        // it out before the block that comes, but not at the end of a piece.
        if (m_emptyParagraphAt >= 0)
            m_out.truncate(m_emptyParagraphAt);
        closeOpen();
        m_ready.append(std::exchange(m_out, {}));
        m_out.reserve(qsizetype(m_bounds.PieceSize) * 2);
        if (m_carryStyles && !m_styles.isEmpty())
            m_out += QLatin1StringView("<style>") + m_styles + QLatin1StringView("</style>");
        for (Open &open : m_open) {
            if (open.kept && open.name == QLatin1StringView("table")) {
                // Each table opened again counts as a table of its own.
                if (m_tables >= m_bounds.MaxTables)
                    open.kept = false;
                else
                    ++m_tables;
            }
            if (!open.kept)
                continue;
            if (open.name == QLatin1StringView("ol") && open.items > 0)
                m_out += QLatin1StringView("<ol start=\"") + QString::number(open.items + 1) + QLatin1StringView("\">");
            else
                m_out += open.tag;
            m_out += open.row;
            m_out += open.cell;
        }
        m_pieceSize = 0;
        m_pieceHasTable = false;
        m_emptyParagraphAt = -1;
    }

    // A piece that holds a table is given more: the engine goes through the
    // whole document once for each piece that brings a table.
    bool pieceFull() const { return m_pieceSize >= qint64(m_bounds.PieceSize) * (m_pieceHasTable ? kTablePieces : 1); }
    // Inside a list a piece ends before an item, inside a table before a
    // row, so that items and cells stay whole; unless the piece has grown
    // far beyond its size, when it ends before any block.
    bool breaksHere(std::string_view next)
    {
        // A line end of preformatted text is a place too.
        const bool lineEnd = next == "pre" && m_preDepth > 0;
        if (!pieceFull() || m_styleDepth > 0 || (m_preDepth > 0 && !lineEnd))
            return false;
        const Open *container = innermost([](const Open &o) {
            return o.name == QLatin1StringView("table") || o.name == QLatin1StringView("ul")
                   || o.name == QLatin1StringView("ol");
        });
        if (!container || m_pieceSize >= qint64(m_bounds.PieceSize) * kOverflow)
            return true;
        return next == (container->name == QLatin1StringView("table") ? "tr" : "li");
    }

    void newBlock()
    {
        m_blockLength = 0;
        m_run = 0;
    }

    // A paragraph too long to lay out in one go goes on as a new one: in the
    // next piece when this one is full.
    void splitBlock()
    {
        if (breaksHere("div"))
            breakPiece();
        else
            m_out += QLatin1StringView("<div></div>");
        newBlock();
    }

    Open *innermost(bool (*which)(const Open &))
    {
        for (qsizetype i = m_open.size(); i-- > 0;) {
            if (which(m_open[i]))
                return &m_open[i];
        }
        return nullptr;
    }
    Open *innermostTable()
    {
        return innermost([](const Open &o) { return o.name == QLatin1StringView("table"); });
    }

    // Rows and cells of a table that was left out go with it; those outside
    // any table go too (the engine would make up a table for them).
    bool keepsTableParts()
    {
        const Open *table = innermostTable();
        return m_beyond == 0 && table && table->kept;
    }

    // The engine numbers a list's items in time that grows with the square
    // of their count: a long list goes on as a new one.
    void countListItem()
    {
        Open *list = innermost([](const Open &o) { return o.items >= 0; });
        if (!list)
            return;
        if (list->items > 0 && list->items % m_bounds.MaxListItems == 0) {
            m_out += QLatin1StringView("</") + list->name + u'>' + u'<' + list->name;
            if (list->name == QLatin1StringView("ol"))
                m_out += QLatin1StringView(" start=\"") + QString::number(list->items + 1) + u'"';
            m_out += u'>';
        }
        ++list->items;
    }

    void startTag(const Token &t)
    {
        const std::string_view name = t.key();
        // Markup inside a style sheet is never shown, but the engine would
        // build it and try every style rule on it: left out.
        if (m_styleDepth > 0) {
            m_styleDepth += name == "style" && !t.selfClosing ? 1 : 0;
            return;
        }
        if (m_elements >= m_bounds.MaxElements) {
            cutPage();
            return;
        }
        if (isTablePart(name) && !keepsTableParts())
            return;
        if (closesItsLike(name) && m_beyond == 0 && !m_open.isEmpty()
            && m_open.last().name == QLatin1StringView(name.data(), qsizetype(name.size())))
            m_open.removeLast(); // the engine closes it here
        const bool row = name == "tr";
        const bool cell = name == "td" || name == "th";
        Open *table = (row || cell) ? innermostTable() : nullptr;
        if (table) {
            // A row or cell that begins here is not opened again before it.
            table->cell = {};
            if (row)
                table->row = {};
        }
        if (isBlock(name)) {
            if (breaksHere(name))
                breakPiece();
            newBlock();
        }
        m_run = 0;
        if (name == "li")
            countListItem();

        bool keep = true;
        if (!isUncounted(name) && !t.selfClosing && m_open.size() >= m_bounds.MaxNesting) {
            ++m_beyond; // left out, with everything in it
            keep = false;
        } else if (!isUncounted(name) && !t.selfClosing) {
            const bool isTable = name == "table";
            const bool list = isList(name);
            m_pieceHasTable = m_pieceHasTable || isTable;
            m_tableDepth += isTable ? 1 : 0;
            m_listDepth += list ? 1 : 0;
            keep = (!isTable || (m_tableDepth <= m_bounds.MaxTableNesting && m_tables < m_bounds.MaxTables))
                   && (!list || m_listDepth <= m_bounds.MaxListNesting);
            m_tables += keep && isTable ? 1 : 0;
            m_open.append(
                {name.empty() ? t.name.toString().toLower() : QString::fromLatin1(name.data(), qsizetype(name.size())),
                 m_in.mid(t.begin, t.end - t.begin),
                 keep,
                 keep && list ? 0 : -1,
                 {},
                 {}});
        }
        if (keep) {
            m_emptyParagraphAt = name == "p" ? m_out.size() : -1;
            copyStartTag(t);
            // What begins a paragraph of its own holds about twice what
            // runs inside one does; a cell is laid out again and again.
            m_elements += isBlock(name) ? 2 : 1;
            m_pieceSize += (cell ? kCellCost : 1) * weight();
            if (table)
                (row ? table->row : table->cell) = m_in.mid(t.begin, t.end - t.begin);
        }
        if (name == "br") {
            // Each line of a paragraph is laid out with it.
            m_blockLength += kLineCost;
            m_pieceSize += kLineCost * weight();
            if (m_blockLength >= m_bounds.MaxBlock)
                splitBlock();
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
        if (m_styleDepth > (name == "style" ? 1 : 0)) {
            m_styleDepth -= name == "style" ? 1 : 0;
            return;
        }
        if (isTablePart(name) && !keepsTableParts())
            return;
        m_run = 0;
        if (isBlock(name))
            newBlock();
        if (isPreformatted(name))
            m_preDepth = std::max(0, m_preDepth - 1);
        if (name == "style")
            m_styleDepth = std::max(0, m_styleDepth - 1);
        if (name == "tr" || name == "td" || name == "th") {
            if (Open *table = innermostTable()) {
                table->cell = {};
                if (name == "tr")
                    table->row = {};
            }
        }
        if (isUncounted(name)) {
            copy(t.begin, t.end);
            return;
        }
        if (m_beyond > 0) {
            --m_beyond;
            return;
        }
        // The end tag closes the nearest open element of its name and what
        // is open inside it; one that closes nothing open is left as it is
        // (the engine passes over it).
        const QString closing =
            name.empty() ? t.name.toString().toLower() : QString::fromLatin1(name.data(), qsizetype(name.size()));
        // It does not reach out of a table it is in.
        qsizetype at = m_open.size();
        while (at-- > 0 && m_open[at].name != closing) {
            if (m_open[at].name == QLatin1StringView("table")) {
                at = -1;
                break;
            }
        }
        if (at < 0) {
            copy(t.begin, t.end);
            return;
        }
        // The end tag closes what is inside too; when it was left out,
        // what was kept inside is closed here.
        const bool kept = m_open[at].kept;
        for (qsizetype open = m_open.size(); open > at; --open) {
            const Open closed = m_open.takeLast();
            if (closed.name == QLatin1StringView("table"))
                m_tableDepth = std::max(0, m_tableDepth - 1);
            if (closed.name == QLatin1StringView("ul") || closed.name == QLatin1StringView("ol"))
                m_listDepth = std::max(0, m_listDepth - 1);
            if (!kept && closed.kept)
                m_out += QLatin1StringView("</") + closed.name + u'>';
        }
        if (kept)
            copy(t.begin, t.end);
    }

    void text(qsizetype begin, qsizetype end)
    {
        // A style sheet is not laid out: copied whole, or left out when it
        // would cost too much. Each piece is given it again.
        if (m_styleDepth > 0) {
            if (m_stylesDropped)
                return;
            copy(begin, end);
            if (m_carryStyles) {
                m_styles += m_in.mid(begin, end - begin);
                if (m_styles.size() > m_bounds.MaxCarriedStyle) {
                    m_carryStyles = false;
                    m_styles.clear();
                }
            }
            return;
        }
        qsizetype pos = begin;
        while (pos < end && !m_cut) {
            const QChar c = m_in[pos];
            if (m_preDepth > 0 && (c == u'\n' || c == u'\r'))
                pos = preformattedLineEnd(pos, end);
            else if (c.isSpace())
                pos = spaces(pos, end);
            else
                pos = visible(pos, end);
        }
    }

    // Each line of preformatted text is a paragraph. Where a piece ends,
    // the next opens the element again, which begins the next line.
    qsizetype preformattedLineEnd(qsizetype pos, qsizetype end)
    {
        const qsizetype next = m_in[pos] == u'\r' && pos + 1 < end && m_in[pos + 1] == u'\n' ? pos + 2 : pos + 1;
        if (m_elements >= m_bounds.MaxElements || m_characters >= m_bounds.MaxCharacters) {
            cutPage();
            return end;
        }
        m_elements += 2;
        m_pieceSize += kLineCost * weight();
        newBlock();
        if (breaksHere("pre"))
            breakPiece();
        else
            copy(pos, next);
        return next;
    }

    // Outside preformatted text a run of spaces shows as one: a long one is
    // cut short.
    qsizetype spaces(qsizetype pos, qsizetype end)
    {
        qsizetype after = pos + 1;
        while (m_preDepth == 0 && after < end && m_in[after].isSpace())
            ++after;
        const qsizetype kept = std::min<qsizetype>(after - pos, m_bounds.MaxRun);
        if (!count(int(kept)))
            return end;
        copy(pos, pos + kept);
        m_run = 0;
        if (m_blockLength >= m_bounds.MaxBlock)
            splitBlock();
        return after;
    }

    // One visible character: a character reference, a surrogate pair or a
    // single code unit.
    qsizetype visible(qsizetype pos, qsizetype end)
    {
        const QChar c = m_in[pos];
        qsizetype length = 1;
        if (c == u'&')
            length = referenceLength(m_in, pos);
        else if (c.isHighSurrogate() && pos + 1 < end && m_in[pos + 1].isLowSurrogate())
            length = 2;
        if (!count())
            return end;
        m_emptyParagraphAt = -1;
        if (++m_run > m_bounds.MaxRun) {
            if (m_blockLength >= m_bounds.MaxBlock) {
                splitBlock();
                m_blockLength = 1;
            } else {
                m_out += kZeroWidthSpace;
            }
            m_run = 1;
        }
        copy(pos, pos + length);
        return pos + length;
    }

    // A table is laid out whole, each cell at least twice (to find the
    // column widths), and a table inside it again for each of those: what a
    // table holds costs twice as much for each level of tables around it.
    qint64 weight() const { return qint64(1) << std::min(m_tableDepth, m_bounds.MaxTableNesting); }

    // Counts `n` characters; false when the page is cut before them.
    bool count(int n = 1)
    {
        if (m_characters >= m_bounds.MaxCharacters) {
            cutPage();
            return false;
        }
        m_characters += n;
        m_pieceSize += n * weight();
        m_blockLength += n;
        return true;
    }

    QStringView m_in;
    const TPageBounds m_bounds;
    Scanner m_scan;
    QString m_out;       // the piece being made
    QStringList m_ready; // pieces made and not yet taken
    QString m_styles;    // the page's style sheets so far, for the next pieces
    QList<Open> m_open;  // elements open (counted ones: see isUncounted)
    bool m_ended = false;
    bool m_cut = false;
    bool m_stylesDropped = false;
    bool m_carryStyles = true;
    bool m_pieceHasTable = false;
    int m_tableDepth = 0;
    qsizetype m_emptyParagraphAt = -1; // where a paragraph with nothing in it yet begins
    int m_tables = 0;                  // tables kept so far, those opened again included
    int m_beyond = 0;                  // elements open beyond the nesting bound
    int m_listDepth = 0;
    int m_preDepth = 0;
    int m_styleDepth = 0;
    int m_run = 0;
    int m_blockLength = 0;
    qint64 m_pieceSize = 0;
    qint64 m_characters = 0;
    int m_elements = 0;
};

QString PageCutNotice()
{
    return QStringLiteral("[The page is cut here: the rest is too long to show.]");
}

TPageShaper::TPageShaper(QString html, const TPageBounds &bounds) : m_html(std::move(html))
{
    m_shaper = std::make_unique<Shaper>(m_html, bounds);
}

TPageShaper::~TPageShaper() = default;

bool TPageShaper::AtEnd() const
{
    return m_shaper->atEnd();
}

QString TPageShaper::NextPiece()
{
    return m_shaper->nextPiece();
}

bool TPageShaper::Cut() const
{
    return m_shaper->cut();
}

bool TPageShaper::StylesDropped() const
{
    return m_shaper->stylesDropped();
}

TShapedPage ShapePage(QStringView html, const TPageBounds &bounds)
{
    TPageShaper shaper(html.toString(), bounds);
    TShapedPage page;
    do {
        page.Pieces.append(shaper.NextPiece());
        page.Html += page.Pieces.last();
    } while (!shaper.AtEnd());
    page.Cut = shaper.Cut();
    page.StylesDropped = shaper.StylesDropped();
    return page;
}
