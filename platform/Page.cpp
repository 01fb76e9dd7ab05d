#include "platform/Page.h"

#include "platform/HtmlReading.h"
#include "platform/Markup.h"
#include "platform/Strings.h"

#include <QList>

#include <algorithm>
#include <utility>

namespace {

using E = THtmlElement;

constexpr QChar kZeroWidthSpace(0x200B);
constexpr int kTablePieces = 4;
// How far beyond its size a piece grows to keep a list item or a table row
// whole.
constexpr int kOverflow = 2;
// What a table cell costs, in characters of its piece, and any other
// element in a table in a table: a run of text in a format of its own,
// which the nested tables lay out again and again (8 MiB of tables nested
// 200 deep, with a bold word in every 17 characters: steps of 110 ms when
// it counted as one character, 57 ms now).
constexpr int kCellCost = 40;
constexpr int kElementCost = 40;

// Whether the element's margins at a seam are left out.
bool hasMargins(const THtmlElement &e)
{
    return (e.isBlock() && !e.isCell()) || e.id == E::Table;
}

// Whether the element's bottom margin goes where it ends: under a list's
// last item (which an item at the end of a piece is), under a table.
bool hasMarginAtItsEnd(const THtmlElement &e)
{
    return e.isList() || e.id == E::Dl || e.id == E::Table;
}

// Whether the page's style sheets cost more than the bound allows: every
// rule is tried on every element the engine builds, and a try goes up
// through the element's ancestors (those past MaxNesting are not built).
class StyleWork final : private THtmlPageReading::Listener
{
public:
    StyleWork(QStringView html, const TPageBounds &bounds) : m_in(html), m_bounds(bounds), m_scan(html)
    {
        m_scan.SetAttributesWanted(false);
    }

    bool exceedsBound()
    {
        while (!exceeded()) {
            const THtmlToken t = m_scan.Next();
            switch (t.kind) {
            case THtmlToken::Text:
                if (m_reading.InStyleSheet())
                    m_rules += m_in.mid(t.begin, t.end - t.begin).count(u'{');
                break;
            case THtmlToken::StartTag: m_reading.StartTag(t); break;
            case THtmlToken::EndTag: m_reading.EndTag(t); break;
            case THtmlToken::Skipped:
            case THtmlToken::Unterminated: break;
            case THtmlToken::End: return false;
            }
        }
        return true;
    }

private:
    bool exceeded() const { return m_ancestry * m_rules > m_bounds.MaxStyleWork; }

    int Begins(const THtmlElement &, const QString &, const QList<THtmlAttribute> &, bool) override
    {
        m_ancestry += 1 + std::min(m_reading.Depth(), m_bounds.MaxNesting);
        return 0;
    }
    void EndTagCloses(const THtmlPageReading::Open &) override {}
    void Closed(const THtmlPageReading::Open &) override {}

    QStringView m_in;
    const TPageBounds &m_bounds;
    THtmlScanner m_scan;
    THtmlPageReading m_reading{m_scan, *this};
    qint64 m_ancestry = 0; // elements, each once and once more for each ancestor
    qint64 m_rules = 0;
};

} // namespace

class TPageShaper::Shaper final : private THtmlPageReading::Listener
{
public:
    Shaper(QStringView html, const TPageBounds &bounds) : m_in(html), m_bounds(bounds), m_scan(html)
    {
        m_stylesDropped = html.contains(QLatin1StringView("<style"), Qt::CaseInsensitive)
                          && StyleWork(html, bounds).exceedsBound();
        m_carryStyles = !m_stylesDropped;
    }

    bool atEnd() const { return m_ended && m_ready.isEmpty(); }
    bool cut() const { return m_cut; }
    bool stylesDropped() const { return m_stylesDropped; }
    QString textColour() const { return m_textColour; }
    QString linkColour() const { return m_linkColour; }

    QString nextPiece()
    {
        while (m_ready.isEmpty() && !m_ended) {
            const THtmlToken t = m_cut ? THtmlToken{} : m_scan.Next();
            switch (t.kind) {
            case THtmlToken::Text: text(t.begin, t.end); break;
            case THtmlToken::StartTag: startTag(t); break;
            case THtmlToken::EndTag: m_reading.EndTag(t); break;
            case THtmlToken::Skipped:
                if (t.declaration && !m_reading.InPreformatted())
                    m_scan.SkipSpaces();
                break;
            case THtmlToken::Unterminated: break; // the engine would show nothing after it either
            case THtmlToken::End:
                closeWritten();
                pieceMade();
                m_ended = true;
                break;
            }
        }
        if (m_ready.isEmpty())
            return {};
        const Piece piece = m_ready.takeFirst();
        m_tablesGoingOn = piece.tablesGoingOn;
        return piece.html;
    }

    int tablesGoingOn() const { return m_tablesGoingOn; }

private:
    // An element open in the markup written, as the engine reads that.
    struct Written
    {
        const THtmlElement *element;
        QString name;
        int id;
        QString tag;        // its start tag without '>', to open it again
        qsizetype tagStart; // where its start tag is in the piece being made
        qsizetype tagEnd;   // and its '>'

        bool tagEndsInStyle = false; // or the end of its style attribute's value
        // A block began inside it: its own block, which took its bottom
        // margin, is done.
        bool blockInside = false;
        int items = 0;            // a list's items so far
        int columns = 0;          // a row's columns so far, its cells' spans added up; a table's widest row
        int span = 1;             // a cell's columns
        bool reopened = false;    // a numbered list: its next item carries the mark
        bool itemGoingOn = false; // a list item that went on as a block of its list
    };

    // ---------------------------------------------------------- reading

    void startTag(const THtmlToken &t)
    {
        if (!m_reading.InStyleSheet() && m_elements >= m_bounds.MaxElements)
            cutPage();
        else
            m_reading.StartTag(t);
    }

    // An element begins in the page: it is written when every bound allows
    // it.
    int Begins(const THtmlElement &element, const QString &name, const QList<THtmlAttribute> &attributes,
               bool holds) override
    {
        // A piece ends only before an element that is written: one left
        // out begins no block. Not before a rule: at the start of a piece
        // it would take the look of the block that the elements opened
        // again make. Nor before a body, which begins no block of its own.
        const bool plain = element.id != E::Unknown || IsPlainName(name, true);
        const bool writes = plain && inWrittenTable(element) && mayWrite(element, holds);
        if ((element.isBlock() && element.id != E::Hr && element.id != E::Body) || element.id == E::Tr
            || element.id == E::Table) {
            if (writes && breaksHere(element))
                breakPiece();
            if (writes)
                newBlock();
        }
        // An element written ends a run of visible characters; one left out
        // does not: the engine reads the text around it as one run.
        if (writes)
            m_run = 0;
        const int id = writes ? write(element, name, attributes, holds) : 0;
        if (element.id == E::Br && writes) {
            // Each line of a paragraph is laid out with it.
            m_blockLength += kLineCost;
            m_pieceSize += kLineCost * weight();
            if (m_blockLength >= m_bounds.MaxBlock)
                splitBlock();
        }
        return id;
    }

    // A table's rows and cells go with it when it is left out: they are
    // written only into a table and row that are.
    bool inWrittenTable(const THtmlElement &element) const
    {
        const auto written = [this](E::Id container) {
            const auto &open = m_reading.Elements();
            const int at = open.Innermost(container);
            const int id = at < 0 ? 0 : open.At(at).id;
            return id != 0 && writtenIndex(id) >= 0;
        };
        switch (element.id) {
        case E::Td:
        case E::Th: return written(E::Tr) && written(E::Table);
        case E::Tr:
        case E::Thead:
        case E::Tbody:
        case E::Tfoot:
        case E::Caption: return written(E::Table);
        default: return true;
        }
    }

    // Where an element written ends, so does a run; where a block written
    // ends, the next text begins another.
    void EndTagCloses(const THtmlPageReading::Open &closing) override
    {
        if (closing.id == 0)
            return;
        m_run = 0;
        if (closing.element->isBlock() || closing.element->display == THtmlDisplay::Table)
            newBlock();
    }

    void Closed(const THtmlPageReading::Open &closed) override
    {
        if (closed.id)
            closeWrittenId(closed.id);
    }

    // ---------------------------------------------------------- writing

    // How many written elements stay open when `element` begins, as the
    // engine reads what is written. A list item that went on as a block of
    // its list closes at the next item, as the item itself would.
    int writtenParentFor(const THtmlElement &element) const
    {
        const int keep = m_written.ParentFor(element);
        return element.id == E::Li && keep == m_written.Depth() && keep > 0 && m_written.At(keep - 1).itemGoingOn
                   ? keep - 1
                   : keep;
    }

    // Whether every bound allows writing the element here. A cell or row is
    // written only where the engine has its row or table: it would
    // otherwise make them up.
    bool mayWrite(const THtmlElement &element, bool holds) const
    {
        if (element.isCell() ? m_written.Count(E::Tr) == 0 : element.isTablePart() && m_written.Count(E::Table) == 0)
            return false;
        // Inside a table and its rows only rows and cells: the engine lays
        // out anything else there as it comes, and differently when the
        // table goes on in the next piece.
        const int keep = writtenParentFor(element);
        if (keep > 0 && m_written.At(keep - 1).element->holdsOnlyTableParts() && !element.isTablePart())
            return false;
        if (!holds)
            return true;
        if (keep >= m_bounds.MaxNesting)
            return false;
        if (element.id == E::Table
            && (m_written.Count(E::Table) >= m_bounds.MaxTableNesting || m_tables >= m_bounds.MaxTables
                || inCaption()))
            return false;
        return !element.isList() || m_written.Count(E::Ol) + m_written.Count(E::Ul) < m_bounds.MaxListNesting;
    }

    // Whether the innermost written table is in a caption. The engine puts
    // a caption's text in the cell it is at, and what follows a table in a
    // caption after the rows that come later: a table there is left out,
    // its text stays.
    bool inCaption() const
    {
        const int at = m_written.InnermostWhere(
            [](const Written &w) { return w.element->id == E::Table || w.element->id == E::Caption; });
        return at >= 0 && m_written.At(at).element->id == E::Caption;
    }

    // Writes the start of an element when the bounds allow it; its id in
    // the markup written, or 0 when it is left out.
    int write(const THtmlElement &element, const QString &name, const QList<THtmlAttribute> &attributes, bool holds)
    {
        if (!mayWrite(element, holds))
            return 0;
        // The markup written is read by the same rules: what the engine
        // would close before this element is closed in writing first.
        const int keep = writtenParentFor(element);
        closeWritten(keep);
        if (!m_written.IsEmpty() && hasMargins(element))
            m_written.Top().blockInside = true;
        if (element.id == E::Table) {
            ++m_tables;
            m_pieceHasTable = true;
        }
        if (element.id == E::Body)
            readBodyColours(attributes);
        const QByteArray latin1 = element.id == E::Unknown ? name.toLatin1() : QByteArray(element.name);
        const Spans spans = element.isCell() ? boundedSpans(attributes) : Spans{attributes};
        const QString tag = TagText(QLatin1StringView(latin1), spans.attributes);
        const qsizetype tagStart = m_out.size();
        m_out += tag;
        if (element.id == E::Li && !m_written.IsEmpty()) {
            Written &list = m_written.Top();
            ++m_itemsInPiece;
            list.items += list.element->isList() ? 1 : 0;
            if (std::exchange(list.reopened, false))
                m_out += markStyle(kContinuedListItem);
        }
        const qsizetype tagEnd = m_out.size();
        m_out += u'>';
        const int span = spans.columns;
        if (element.isCell() && !m_written.IsEmpty() && m_written.Top().element->id == E::Tr)
            widen(m_written.Top().columns += span);

        // What begins a paragraph of its own holds about twice what runs
        // inside one does; a cell is laid out again and again, in each of
        // the columns and rows it spans.
        m_elements += element.isBlock() ? 2 : 1;
        m_pieceSize += (element.isCell()                ? kCellCost * span * spans.rows
                        : m_written.Count(E::Table) > 1 ? kElementCost
                                                        : 1)
                       * weight();
        if (!holds) {
            if (!element.mayNotHaveChildren())
                m_out += QLatin1StringView("</") + QLatin1StringView(latin1) + u'>';
            shown();
            return 0;
        }
        const int id = ++m_lastId;
        m_written.Push({&element, element.id == E::Unknown ? name : QString(), id, tag, tagStart, tagEnd});
        m_written.Top().span = span;
        return id;
    }

    void writeEndTag(const Written &w)
    {
        // The engine lays out each row across all its table's columns: a
        // row costs what its cells leave empty too.
        if (w.element->id == E::Tr)
            m_pieceSize += qint64(kCellCost) * std::max(0, tableColumns() - w.columns) * weight();
        m_out += QLatin1StringView("</");
        if (w.element->id == E::Unknown)
            m_out += w.name;
        else
            m_out += QLatin1StringView(w.element->name);
        m_out += u'>';
        // The end of a block or table that holds something shows: the
        // engine has made a block for it. A block that held nothing shows
        // nothing; before the next block the engine merges it into that
        // one, but not at the end of a piece.
        if (!w.element->isBlock() && w.element->display != THtmlDisplay::Table)
            return;
        if (w.tagStart >= m_shownAt)
            m_emptyAtEnd.append({w.tagStart, m_out.size()});
        else
            shown(true);
    }

    // What is written so far shows something: the block that a piece ends
    // in is not empty.
    void shown(bool blockEnd = false)
    {
        m_shownAt = m_out.size();
        m_blockEndShown = blockEnd;
        m_emptyAtEnd.clear();
    }

    // The innermost written table, or -1.
    int writtenTable() const { return m_written.Innermost(E::Table); }
    // How many columns the innermost written table has so far.
    int tableColumns() const
    {
        const int table = writtenTable();
        return table < 0 ? 0 : m_written.At(table).columns;
    }
    // A row of the innermost written table has `columns` so far.
    void widen(int columns)
    {
        const int table = writtenTable();
        if (table >= 0)
            m_written.At(table).columns = std::max(m_written.At(table).columns, columns);
    }

    // The piece being made is ready.
    void pieceMade() { m_ready.append({std::exchange(m_out, {}), m_outTables}); }

    // A block's mark for the panel, as a style attribute of its tag.
    static QString markStyle(int mark)
    {
        return QLatin1StringView(" style=\"-qt-user-state:") + QString::number(mark) + u'"';
    }

    // Closes the written elements beyond the first `keep`, in writing.
    void closeWritten(int keep = 0)
    {
        while (m_written.Depth() > keep) {
            const Written closed = m_written.Pop();
            const bool hidesWhatFollows = endsWithATagInIt(closed);
            writeEndTag(closed);
            if (hidesWhatFollows)
                m_out += QLatin1StringView("<span></span>");
        }
    }

    // Where a hidden element (a head, a title, a style sheet) ends with a
    // tag in it (spaces aside), the engine hides the text that follows up
    // to the next tag: "Welcome" in <head><title>x</title></head>Welcome.
    // An empty element of its own after the end shows that text, as a
    // browser does.
    bool endsWithATagInIt(const Written &w) const
    {
        if (w.element->display != THtmlDisplay::None
            || m_written.Count(E::Head) + m_written.Count(E::Title) + m_written.Count(E::Style) > 0)
            return false;
        qsizetype end = m_out.size();
        while (end > 0 && m_out[end - 1].isSpace())
            --end;
        return end > w.tagEnd + 1 && m_out[end - 1] == u'>';
    }

    // Where the written element `id` is open, or -1 when the engine has
    // closed it.
    int writtenIndex(int id) const
    {
        return m_written.InnermostWhere([id](const Written &w) { return w.id == id; });
    }

    // Closes the written element `id` and what is inside it, if the engine
    // has it open still.
    void closeWrittenId(int id)
    {
        const int at = writtenIndex(id);
        if (at >= 0)
            closeWritten(at);
    }

    void readBodyColours(const QList<THtmlAttribute> &attributes)
    {
        for (const THtmlAttribute &a : attributes) {
            if (!isPlainColour(a.value))
                continue;
            if (a.key == QLatin1StringView("text") && m_textColour.isEmpty())
                m_textColour = a.value.toString();
            else if (a.key == QLatin1StringView("link") && m_linkColour.isEmpty())
                m_linkColour = a.value.toString();
        }
    }

    // A colour name or #hex: nothing that could end a rule.
    static bool isPlainColour(QStringView value)
    {
        return !value.isEmpty() && value.size() <= 32
               && std::all_of(value.begin(), value.end(), [](QChar c) { return c.isLetterOrNumber() || c == u'#'; });
    }

    // ---------------------------------------------------------- pieces

    // Ends the piece here and begins the next with the page's style sheets
    // and with what is open. The margins at the seam are left out: the
    // bottom ones of what closes here, the top ones of what opens again.
    // `midBlock`: the piece ends inside a block (a line of preformatted text,
    // a long paragraph), which the next piece goes on with.
    void breakPiece(bool midBlock = false)
    {
        // Elements begun with nothing in them yet begin the next piece
        // instead, as they are: here they would make empty blocks.
        int begun = m_written.Depth();
        while (begun > 0 && m_written.At(begun - 1).tagStart >= m_shownAt)
            --begun;
        if (begun < m_written.Depth())
            m_out.truncate(m_written.At(begun).tagStart);
        // Elements that held nothing, since the last thing shown, go, and
        // the spaces after them, which the engine would put in their empty
        // block.
        for (qsizetype i = m_emptyAtEnd.size(); i-- > 0;) {
            const auto [from, to] = m_emptyAtEnd[i];
            if (to <= m_out.size() && QStringView(m_out).mid(to).trimmed().isEmpty())
                m_out.truncate(from);
        }
        m_emptyAtEnd.clear();
        // So does a single space right after the end of a block: the engine
        // drops it before the next block, but not at the end of a piece.
        if (!midBlock && m_blockEndShown && m_out.size() == m_shownAt + 1 && m_out.back().isSpace())
            m_out.chop(1);
        endWritten(0, begun, midBlock);
        pieceMade();
        m_out.reserve(qsizetype(m_bounds.PieceSize) * 2);
        if (m_carryStyles && !m_styles.isEmpty())
            m_out += QLatin1StringView("<style>") + m_styles + QLatin1StringView("</style>");
        reopenWritten(0, begun);
        // The tables that go on (reopenWritten() may have ended some).
        m_outTables = 0;
        for (int i = 0; i < std::min(begun, m_written.Depth()); ++i)
            m_outTables += m_written.At(i).element->id == E::Table ? 1 : 0;
        m_pieceStart = m_out.size();
        m_pieceSize = 0;
        m_itemsInPiece = 0;
        m_pieceHasTable = m_written.Count(E::Table) > 0;
    }

    // Writes the ends of the written elements from `from` up, which stay
    // open: they begin again with reopenWritten(). The bottom margin goes
    // to an element's own block as it begins, and moves on to each next
    // line of preformatted text: left out where that block goes on after
    // this. A list's goes to its last item, which the last here is not.
    void endWritten(int from, int to, bool midBlock)
    {
        bool ownBlock = midBlock;
        for (int i = to; i-- > from;) {
            const Written &w = m_written.At(i);
            const bool goesOn = ownBlock && hasMargins(*w.element) && !w.blockInside;
            ownBlock = ownBlock && !hasMargins(*w.element);
            if (goesOn || hasMarginAtItsEnd(*w.element))
                m_out.insert(w.tagEnd,
                             QLatin1StringView(w.tagEndsInStyle ? ";margin-bottom:0" : " style=\"margin-bottom:0\""));
        }
        // The engine drops a line end just before the end of preformatted
        // text: one of its own, so that an empty line stays.
        if (midBlock && to == m_written.Depth() && to > from && m_written.At(to - 1).element->isPreformatted())
            m_out += u'\n';
        for (int i = to; i-- > from;)
            writeEndTag(m_written.At(i));
    }

    // Writes the starts of the written elements from `from` up again: those
    // below `begun` go on, without their top margin, and a list item as a
    // block of its list; those above begin here.
    void reopenWritten(int from, int begun)
    {
        for (int i = from; i < m_written.Depth(); ++i) {
            Written &w = m_written.At(i);
            const bool goesOn = i < begun;
            if (w.element->id == E::Table && goesOn && m_tables >= m_bounds.MaxTables) {
                // No more tables: this one ends here, and what is inside it.
                while (m_written.Depth() > i)
                    m_written.Pop();
                break;
            }
            m_tables += w.element->id == E::Table && goesOn ? 1 : 0;
            if (w.element->id == E::Li && goesOn) {
                static const THtmlElement &div = LookupElement(u"div");
                w.element = &div;
                w.tag = QStringLiteral("<div") + w.tag.mid(3);
                w.itemGoingOn = true;
            }
            w.tagStart = m_out.size();
            m_out += w.tag;
            w.tagEndsInStyle = goesOn && hasMargins(*w.element);
            if (w.tagEndsInStyle)
                m_out += QLatin1StringView(" style=\"margin-top:0");
            w.tagEnd = m_out.size();
            w.blockInside = false;
            m_out += QLatin1StringView(w.tagEndsInStyle ? "\">" : ">");
            // The engine drops a line end right after the start of
            // preformatted text: one of its own, so that the next line,
            // empty or not, stays.
            if (goesOn && w.element->isPreformatted())
                m_out += u'\n';
            // A row that goes on begins with a cell as wide as its cells
            // before, and the cell that goes on is one of its own.
            if (goesOn && w.element->id == E::Tr) {
                const bool inCell = i + 1 < begun && m_written.At(i + 1).element->isCell();
                const int held = w.columns - (inCell ? m_written.At(i + 1).span : 0);
                if (held > 0)
                    m_out += QLatin1StringView("<td colspan=\"") + QString::number(held) + u'"'
                             + markStyle(kHeldColumns) + QLatin1StringView("></td>");
            }
            // A numbered list is joined to its part before, up to a length.
            if (w.element->isList() && goesOn) {
                w.reopened = w.element->id == E::Ol && w.items > 0 && w.items < m_bounds.MaxJoinedListItems;
                if (!w.reopened)
                    w.items = 0;
            }
        }
        shown();
    }

    // A piece that holds a table is given more: the engine goes through the
    // whole document once for each piece that brings a table.
    qint64 pieceLimit() const { return qint64(m_bounds.PieceSize) * (m_pieceHasTable ? kTablePieces : 1); }
    bool pieceFull() const { return m_pieceSize >= pieceLimit(); }

    // An element's attributes as written, and the columns and rows it spans.
    struct Spans
    {
        QList<THtmlAttribute> attributes;
        int columns = 1;
        int rows = 1;
    };

    // A cell's attributes with one column and one row span each, the last
    // of each as the engine keeps it, at most MaxSpan. A span that is not a
    // plain number (the engine would decode references in it first) is
    // left out.
    Spans boundedSpans(const QList<THtmlAttribute> &attributes)
    {
        Spans spans;
        for (const THtmlAttribute &a : attributes) {
            const bool colspan = a.key == QLatin1StringView("colspan");
            if (!colspan && a.key != QLatin1StringView("rowspan")) {
                spans.attributes.append(a);
                continue;
            }
            spans.attributes.removeIf([&a](const THtmlAttribute &b) { return b.key == a.key; });
            bool ok = false;
            const int n = std::clamp(a.value.toString().toInt(&ok), 1, m_bounds.MaxSpan);
            (colspan ? spans.columns : spans.rows) = ok ? n : 1;
            if (!ok)
                continue;
            QString &text = colspan ? m_colspanText : m_rowspanText;
            text = QString::number(n);
            spans.attributes.append({a.key, text, true});
        }
        return spans;
    }

    // Where a piece may end before `next` begins. Inside a list a piece
    // ends before an item, inside a table before a row, so that items and
    // rows stay whole; unless the piece has grown far beyond its size,
    // when it ends before any block. A list with many items in this piece
    // goes on in the next.
    bool breaksHere(const THtmlElement &next)
    {
        // A piece ends once something in it shows, or once it has grown far
        // beyond its size with nothing to show.
        if (m_reading.InStyleSheet() || (m_reading.InPreformatted() && next.id != E::Pre)
            || (m_shownAt <= m_pieceStart && m_pieceSize < pieceLimit() * kOverflow))
            return false;
        const int container =
            m_written.InnermostWhere([](const Written &w) { return w.element->id == E::Table || w.element->isList(); });
        if (container >= 0 && next.id == E::Li && m_written.At(container).element->isList()) {
            const Written &list = m_written.At(container);
            if (list.items > 0 && list.items % m_bounds.MaxListItems == 0 && m_itemsInPiece > 0)
                return true;
        }
        if (!pieceFull())
            return false;
        if (container < 0 || m_pieceSize >= pieceLimit() * kOverflow)
            return true;
        return next.id == (m_written.At(container).element->id == E::Table ? E::Tr : E::Li);
    }

    void newBlock()
    {
        m_blockLength = 0;
        m_run = 0;
    }

    // A paragraph too long to lay out in one go goes on as a new one: in the
    // next piece when this one is full, else here, its block ended and
    // begun again as at a piece's end.
    void splitBlock()
    {
        static const THtmlElement &div = LookupElement(u"div");
        const int block = m_written.InnermostWhere([](const Written &w) { return hasMargins(*w.element); });
        if (breaksHere(div)) {
            breakPiece(true);
        } else if (block < 0 || m_written.At(block).element->isCell() || m_written.At(block).element->id == E::Table) {
            // A cell ended and begun again would be a new cell.
            m_out += QLatin1StringView("<div></div>");
        } else {
            endWritten(block, m_written.Depth(), true);
            reopenWritten(block, m_written.Depth());
        }
        newBlock();
    }

    // Ends the page here: what is open is closed, and the notice follows.
    void cutPage()
    {
        closeWritten();
        m_out += QLatin1StringView("<p>") + PageCutNotice() + QLatin1StringView("</p>");
        m_cut = true;
    }

    // ---------------------------------------------------------- text

    void text(qsizetype begin, qsizetype end)
    {
        // A style sheet is not laid out: written whole, or left out when it
        // would cost too much. Each piece is given it again.
        if (m_reading.InStyleSheet()) {
            if (m_stylesDropped)
                return;
            const qsizetype at = m_out.size();
            AppendText(m_out, m_in.mid(begin, end - begin));
            if (m_carryStyles) {
                m_styles += QStringView(m_out).mid(at);
                if (m_styles.size() > m_bounds.MaxCarriedStyle) {
                    m_carryStyles = false;
                    m_styles.clear();
                }
            }
            return;
        }
        // Text between a table's rows and cells belongs to no cell: the
        // engine puts it where it happens to be, which differs when the
        // table goes on in the next piece. Left out.
        if (!m_written.IsEmpty() && m_written.Top().element->holdsOnlyTableParts()) {
            if (!m_in.mid(begin, end - begin).trimmed().isEmpty())
                return;
        }
        qsizetype pos = begin;
        while (pos < end && !m_cut) {
            const QChar c = m_in[pos];
            if (m_reading.InPreformatted() && (c == u'\n' || c == u'\r'))
                pos = preformattedLineEnd(pos, end);
            else if (c.isSpace())
                pos = spaces(pos, end);
            else
                pos = visible(pos, end);
            // A piece is ready: the rest of the text waits for the next.
            if (!m_ready.isEmpty() && pos < end && !m_cut) {
                m_scan.SkipTo(pos);
                return;
            }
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
        // The engine drops a line end just before the element's end: no
        // piece ends there.
        static const THtmlElement &pre = LookupElement(u"pre");
        if (next < end && breaksHere(pre)) {
            breakPiece(true);
        } else {
            m_out += m_in.mid(pos, next - pos);
            shown();
        }
        return next;
    }

    // Outside preformatted text a run of spaces shows as one: a long one is
    // cut short.
    qsizetype spaces(qsizetype pos, qsizetype end)
    {
        qsizetype after = pos + 1;
        while (!m_reading.InPreformatted() && after < end && m_in[after].isSpace())
            ++after;
        const qsizetype kept = std::min<qsizetype>(after - pos, m_bounds.MaxRun);
        if (!count(int(kept)))
            return end;
        m_out += m_in.mid(pos, kept);
        if (m_reading.InPreformatted())
            shown();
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
        // Control characters show nothing; the engine would keep them in
        // the text, where a null one ends its line.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return pos + 1;
        qsizetype length = 1;
        if (c == u'&') {
            const qsizetype reference = ReferenceEnd(m_in.mid(pos, end - pos), 0);
            length = reference > 0 ? reference : 1;
        } else if (c.isHighSurrogate() && pos + 1 < end && m_in[pos + 1].isLowSurrogate()) {
            length = 2;
        }
        if (!count())
            return end;
        if (++m_run > m_bounds.MaxRun) {
            if (m_blockLength >= m_bounds.MaxBlock) {
                splitBlock();
                m_blockLength = 1;
            } else {
                m_out += kZeroWidthSpace;
            }
            m_run = 1;
        }
        AppendText(m_out, m_in.mid(pos, length));
        shown();
        return pos + length;
    }

    // A table is laid out whole, each cell at least twice (to find the
    // column widths), and a table inside it again for each of those: what a
    // table holds costs twice as much for each level of tables around it.
    qint64 weight() const { return qint64(1) << std::min(m_written.Count(E::Table), m_bounds.MaxTableNesting); }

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
    QString m_colspanText; // the spans of the cell being written
    QString m_rowspanText;
    THtmlScanner m_scan;
    THtmlPageReading m_reading{m_scan, *this};
    THtmlOpenElements<Written> m_written;
    int m_lastId = 0;

    QString m_out; // the piece being made
    struct Piece
    {
        QString html;
        int tablesGoingOn; // tables, one in the other, it begins by going on with
    };
    QList<Piece> m_ready;    // pieces made and not yet taken
    int m_outTables = 0;     // tables going on at the start of the piece being made
    int m_tablesGoingOn = 0; // and at the start of the piece taken last
    QString m_styles;        // the page's style sheets so far, for the next pieces
    QString m_textColour;    // the body's, as written
    QString m_linkColour;
    bool m_ended = false;
    bool m_cut = false;
    bool m_stylesDropped = false;
    bool m_carryStyles = true;
    bool m_pieceHasTable = false;
    int m_tables = 0; // tables written so far, those opened again included
    int m_itemsInPiece = 0;
    qsizetype m_shownAt = 0;                             // where in the piece the last thing shown ends
    QList<std::pair<qsizetype, qsizetype>> m_emptyAtEnd; // elements written since that held nothing
    qsizetype m_pieceStart = 0;                          // where what the piece itself shows begins
    bool m_blockEndShown = false;                        // which was the end of a block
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

int TPageShaper::TablesGoingOn() const
{
    return m_shaper->tablesGoingOn();
}

QString TPageShaper::TextColour() const
{
    return m_shaper->textColour();
}

QString TPageShaper::LinkColour() const
{
    return m_shaper->linkColour();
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
