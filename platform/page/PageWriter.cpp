#include "platform/page/PageWriter.h"

#include "platform/base/Strings.h"
#include "platform/page/Markup.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

using E = THtmlElement;

// What a table cell costs, in characters of its piece, and any other
// element in a table in a table: a run of text in a format of its own,
// which the nested tables lay out again and again (8 MiB of tables nested
// 200 deep, with a bold word in every 17 characters: steps of 110 ms when
// it counted as one character, 57 ms now).
constexpr int kCellCost = 40;
constexpr int kElementCost = 40;

// A block's mark for the panel, as a style attribute of its tag.
QString markStyle(int mark)
{
    return QLatin1StringView(" style=\"-qt-user-state:") + QString::number(mark) + u'"';
}

// A colour name or #hex: nothing that could end a rule.
bool isPlainColour(QStringView value)
{
    return !value.isEmpty() && value.size() <= 32
           && std::all_of(value.begin(), value.end(), [](QChar c) { return c.isLetterOrNumber() || c == u'#'; });
}

} // namespace

// ---------------------------------------------------------------- elements

// How many written elements stay open when `element` begins, as the engine
// reads what is written. A list item that went on as a block of its list
// closes at the next item, as the item itself would.
int TPageWriter::parentFor(const THtmlElement &element) const
{
    const int keep = m_written.ParentFor(element);
    return element.id == E::Li && keep == m_written.Depth() && keep > 0 && m_written.At(keep - 1).itemGoingOn ? keep - 1
                                                                                                              : keep;
}

// A cell or row is written only where the engine has its row or table: it
// would otherwise make them up.
bool TPageWriter::MayWrite(const THtmlElement &element, bool holds) const
{
    if (element.is(kNeverWritten) || (element.id == E::Img && m_images >= m_bounds.MaxImages))
        return false;
    if (element.isCell() ? m_written.Count(E::Tr) == 0 : element.isTablePart() && m_written.Count(E::Table) == 0)
        return false;
    // Inside a table and its rows only rows and cells: anything else there
    // goes in a cell of its own (cellsFor()), or is left out when it shows
    // nothing.
    const int keep = parentFor(element);
    // Nothing shows in a hidden element, and what the engine builds there
    // may show elsewhere (a paragraph in it goes beside a paragraph around
    // it): only a head's title and style sheets are written in it.
    if (inHidden(keep) && !(element.isIn(HtmlSets::kHeadParts) && m_written.At(keep - 1).element->id == E::Head))
        return false;
    const int cells = element.isTablePart() ? 0 : cellsFor(keep);
    if (cells > 0 && element.isHidden())
        return false;
    if (element.id == E::Table && (m_tables >= m_bounds.MaxTables || inCaption()))
        return false;
    if (!holds)
        return keep + cells <= m_bounds.MaxNesting;
    // A table, a row group or a row is written only with room for the row
    // and cell that text in it goes in.
    const int room = element.holdsOnlyTableParts() ? (element.id == E::Tr ? 1 : 2) : 0;
    if (keep + cells + room >= m_bounds.MaxNesting)
        return false;
    if (element.id == E::Table && m_written.Count(E::Table) >= m_bounds.MaxTableNesting)
        return false;
    return !element.isList() || m_written.Count(E::Ol) + m_written.Count(E::Ul) < m_bounds.MaxListNesting;
}

// Whether the innermost written table is in a caption. The engine puts a
// caption's text in the cell it is at, and what follows a table in a
// caption after the rows that come later: a table there is left out, its
// text stays.
bool TPageWriter::inCaption() const
{
    const int at = m_written.InnermostWhere(
        [](const Written &w) { return w.element->id == E::Table || w.element->id == E::Caption; });
    return at >= 0 && m_written.At(at).element->id == E::Caption;
}

// What has to be opened for text or an element that is no table part to
// go in where `keep` written elements stay open: in a table or a row group,
// a row and a cell (2), in a row, a cell (1). The engine would put it in
// whatever cell it was last in, or before the table's first, and elsewhere
// when the table goes on in the next piece; a browser puts it above the
// table. Here it stays where it was written, in a row of its own.
int TPageWriter::cellsFor(int keep) const
{
    if (keep == 0 || !m_written.At(keep - 1).element->holdsOnlyTableParts())
        return 0;
    return m_written.At(keep - 1).element->id == E::Tr ? 1 : 2;
}

bool TPageWriter::OpenCell()
{
    const int cells = cellsFor(m_written.Depth());
    if (cells == 0)
        return true;
    if (m_written.Depth() + cells > m_bounds.MaxNesting)
        return false;
    static const THtmlElement &row = LookupElement(u"tr");
    static const THtmlElement &cell = LookupElement(u"td");
    if (cells == 2)
        Write(row, {}, {}, true);
    Write(cell, {}, {}, true);
    return true;
}

int TPageWriter::Write(const THtmlElement &element, const QString &name, const QList<THtmlAttribute> &attributes,
                       bool holds)
{
    if (!MayWrite(element, holds))
        return 0;
    // The markup written is read by the same rules: what the engine would
    // close before this element is closed in writing first.
    Close(parentFor(element));
    if (!element.isTablePart())
        OpenCell();
    if (!m_written.IsEmpty() && element.is(kSeamMargins))
        m_written.Top().blockInside = true;
    if (element.id == E::Table) {
        ++m_tables;
        m_budget.pieceHasTable = true;
    }
    if (element.id == E::Body)
        readBodyColours(attributes);
    m_images += element.id == E::Img ? 1 : 0;
    const QByteArray latin1 = element.id == E::Unknown ? name.toLatin1() : QByteArray(element.name);
    Spans spans = element.isCell() ? boundedSpans(attributes) : Spans{attributes};
    boundFloats(element, spans.attributes);
    const QString tag = TextUtil::TagText(QLatin1StringView(latin1), spans.attributes);
    const qsizetype tagStart = m_out.size();
    m_out += tag;
    // An item is its innermost list's, also where it is not right in it
    // (<ol><li><p><li>: the engine numbers both items of the list).
    const int list =
        element.id == E::Li ? m_written.InnermostWhere([](const Written &w) { return w.element->isList(); }) : -1;
    if (element.id == E::Li)
        ++m_budget.itemsInPiece;
    if (list >= 0) {
        ++m_written.At(list).items;
        if (std::exchange(m_written.At(list).reopened, false))
            m_out += markStyle(kContinuedListItem);
    }
    const qsizetype tagEnd = m_out.size();
    m_out += u'>';
    const int span = spans.columns;
    if (element.isCell() && !m_written.IsEmpty() && m_written.Top().element->id == E::Tr)
        widen(m_written.Top().columns += span);
    if (element.isCell() && spans.rows > 1) {
        // Rows below it have cells of their own fewer than the table's
        // columns, which fillRow() cannot tell from short rows.
        if (const int table = m_written.Innermost(E::Table); table >= 0)
            m_written.At(table).rowSpans = true;
    }

    // What begins a paragraph of its own holds about twice what runs inside
    // one does; a cell is laid out again and again, in each of the columns
    // and rows it spans.
    m_budget.elements += element.isBlock() ? 2 : 1;
    m_budget.pieceSize += (element.isCell()                ? kCellCost * span * spans.rows
                           : m_written.Count(E::Table) > 1 ? kElementCost
                                                           : 1)
                          * Weight();
    if (!holds) {
        if (!element.mayNotHaveChildren())
            m_out += QLatin1StringView("</") + QLatin1StringView(latin1) + u'>';
        MarkShown();
        return 0;
    }
    const int id = ++m_lastId;
    m_written.Push({&element, element.id == E::Unknown ? name : QString(), id, tag, tagStart, tagEnd});
    m_written.Top().span = span;
    m_written.Top().stylesBefore = m_styles.size();
    return id;
}

void TPageWriter::writeEndTag(const Written &w)
{
    // The engine lays out each row across all its table's columns: a row
    // costs what its cells leave empty too.
    if (w.element->id == E::Tr)
        m_budget.pieceSize += qint64(kCellCost) * std::max(0, tableColumns() - w.columns) * Weight();
    m_out += QLatin1StringView("</");
    if (w.element->id == E::Unknown)
        m_out += w.name;
    else
        m_out += QLatin1StringView(w.element->name);
    m_out += u'>';
    // The end of a block or table that holds something shows: the engine
    // has made a block for it. A block that held nothing shows nothing;
    // before the next block the engine merges it into that one, but not at
    // the end of a piece.
    if (!w.element->makesBlock())
        return;
    if (w.tagStart >= m_shownAt)
        m_emptyAtEnd.append({w.tagStart, m_out.size()});
    else
        MarkShown(true);
}

void TPageWriter::Close(int keep)
{
    while (m_written.Depth() > keep) {
        if (m_written.Top().element->id == E::Tr)
            fillRow(m_written.Top());
        const Written closed = m_written.Pop();
        const bool hides = hidesWhatFollows(closed);
        writeEndTag(closed);
        if (hides)
            m_out += QLatin1StringView("<span></span>");
    }
}

// A row of a table that goes on from the piece before, and ends short of
// the table's widest row so far, gets the empty cells that the engine would
// give it in the table read whole: the part keeps the table's columns.
void TPageWriter::fillRow(const Written &row)
{
    const int table = m_written.Innermost(E::Table);
    if (table < 0 || !m_written.At(table).partGoesOn || m_written.At(table).rowSpans)
        return;
    // Only a few: a part that goes on from rows far wider than its own
    // keeps its own columns, which cost it far less to lay out (a table
    // of 600 columns in its first row and one in the rest took ten times
    // as long in pieces with them).
    constexpr int kFewCells = 16;
    const int missing = m_written.At(table).columns - row.columns;
    for (int i = 0; missing <= kFewCells && i < missing; ++i)
        m_out += QLatin1StringView("<td></td>");
}

void TPageWriter::CloseId(int id)
{
    const int at = indexOf(id);
    if (at >= 0)
        Close(at);
}

// Where a hidden element (a head, a title, a style sheet) ends with a tag
// or with spaces in it, the engine hides what follows: it reuses the node
// last made in it, an empty one or a space, for what comes after the end,
// hidden still ("Welcome" in <head><title>x</title></head>Welcome, the
// whole page after <head><title>x</title>&nbsp;</head>). An empty element
// of its own after the end shows what follows, as a browser does.
bool TPageWriter::hidesWhatFollows(const Written &w) const
{
    if (!w.element->isHidden() || inHidden(m_written.Depth()))
        return false;
    // What the element holds, as written: from its '>' to its end tag,
    // spaces and references to spaces at its end aside.
    const qsizetype from = w.tagEnd + 1;
    qsizetype end = m_out.size();
    bool spaces = false;
    while (end > from) {
        if (m_out[end - 1].isSpace()) {
            --end;
            spaces = true;
            continue;
        }
        const qsizetype amp = m_out[end - 1] == u';' ? m_out.lastIndexOf(u'&', end - 1) : -1;
        const QStringView reference = QStringView(m_out).mid(amp, end - amp);
        const auto value = amp >= from ? TextUtil::NumericReferenceValue(reference) : std::nullopt;
        if (amp < from || !(reference == u"&nbsp;" || value == U' ' || value == U'\u00a0'))
            break;
        end = amp;
        spaces = true;
    }
    return end == from ? spaces : m_out[end - 1] == u'>';
}

// Whether a hidden element is among the first `keep` written elements.
bool TPageWriter::inHidden(int keep) const
{
    if (m_written.Hidden() == 0)
        return false;
    for (int i = 0; i < keep; ++i) {
        if (m_written.At(i).element->isHidden())
            return true;
    }
    return false;
}

// How many columns the innermost written table has so far.
int TPageWriter::tableColumns() const
{
    const int table = m_written.Innermost(E::Table);
    return table < 0 ? 0 : m_written.At(table).columns;
}

// A row of the innermost written table has `columns` so far.
void TPageWriter::widen(int columns)
{
    const int table = m_written.Innermost(E::Table);
    if (table >= 0)
        m_written.At(table).columns = std::max(m_written.At(table).columns, columns);
}

// A cell's attributes with one column and one row span each, the last of
// each as the engine keeps it, at most MaxSpan. A span that is not a plain
// number (the engine would decode references in it first) is left out.
TPageWriter::Spans TPageWriter::boundedSpans(const QList<THtmlAttribute> &attributes)
{
    Spans spans;
    for (const THtmlAttribute &a : attributes) {
        const bool colspan = a.key == QLatin1StringView("colspan");
        if (!colspan && a.key != QLatin1StringView("rowspan")) {
            spans.attributes.append(a);
            continue;
        }
        spans.attributes.removeIf([&a](const THtmlAttribute &b) { return b.key == a.key; });
        const std::optional<int> span = TextUtil::ParseInt(a.value);
        const int n = span ? std::clamp(*span, 1, m_bounds.MaxSpan) : 1;
        (colspan ? spans.columns : spans.rows) = n;
        if (!span)
            continue;
        QString &text = colspan ? m_colspanText : m_rowspanText;
        text = QString::number(n);
        spans.attributes.append({a.key, text, true});
    }
    return spans;
}

// An image or table aligned left or right floats, and so does any element
// whose style floats it: past the bound it stays in the text instead.
void TPageWriter::boundFloats(const THtmlElement &element, QList<THtmlAttribute> &attributes)
{
    static const QRegularExpression floatRule(QStringLiteral("float\\s*:[^;]*;?"),
                                              QRegularExpression::CaseInsensitiveOption);
    const bool aligns = element.isIn(HtmlSets::kAlignFloats);
    const auto floats = [aligns](const THtmlAttribute &a) {
        if (aligns && a.key == QLatin1StringView("align"))
            return a.value.compare(QLatin1StringView("left"), Qt::CaseInsensitive) == 0
                   || a.value.compare(QLatin1StringView("right"), Qt::CaseInsensitive) == 0;
        return a.key == QLatin1StringView("style") && a.value.contains(QLatin1StringView("float"), Qt::CaseInsensitive);
    };
    if (std::none_of(attributes.cbegin(), attributes.cend(), floats))
        return;
    if (m_floats < m_bounds.MaxFloats) {
        ++m_floats;
        return;
    }
    bool unfloated = false;
    for (qsizetype i = attributes.size(); i-- > 0;) {
        THtmlAttribute &a = attributes[i];
        if (!floats(a))
            continue;
        if (a.key == QLatin1StringView("align")) {
            attributes.removeAt(i);
            continue;
        }
        // One style attribute is written without its float; any other
        // that floats goes (each value rewritten would need its own text).
        if (unfloated) {
            attributes.removeAt(i);
            continue;
        }
        m_unfloatedStyle = a.value.toString().remove(floatRule);
        a.value = m_unfloatedStyle;
        unfloated = true;
    }
}

void TPageWriter::readBodyColours(const QList<THtmlAttribute> &attributes)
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

// A table is laid out whole, each cell at least twice (to find the column
// widths), and a table inside it again for each of those: what a table
// holds costs twice as much for each level of tables around it.
qint64 TPageWriter::Weight() const
{
    return qint64(1) << std::min(m_written.Count(E::Table), m_bounds.MaxTableNesting);
}

// ---------------------------------------------------------------- text

void TPageWriter::AppendText(QStringView text)
{
    TextUtil::AppendText(m_out, text);
}

void TPageWriter::MarkShown(bool blockEnd)
{
    m_shownAt = m_out.size();
    m_blockEndShown = blockEnd;
    m_emptyAtEnd.clear();
}

// ---------------------------------------------------------------- seams

// The margins at the seam are left out: the bottom ones of what closes
// here, the top ones of what opens again.
TPagePiece TPageWriter::BreakPiece(bool midBlock)
{
    // Elements begun with nothing in them yet begin the next piece instead,
    // as they are: here they would make empty blocks.
    int begun = m_written.Depth();
    while (begun > 0 && m_written.At(begun - 1).tagStart >= m_shownAt)
        --begun;
    if (begun < m_written.Depth())
        m_out.truncate(m_written.At(begun).tagStart);
    // Elements that held nothing, since the last thing shown, go, and the
    // spaces after them, which the engine would put in their empty block.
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
    TPagePiece made = TakePiece();

    m_out.reserve(qsizetype(m_bounds.PieceSize) * 2);
    reopenWritten(0, begun, true);
    // The tables that go on (reopenWritten() may have ended some).
    m_tablesGoingOn = 0;
    for (int i = 0; i < std::min(begun, m_written.Depth()); ++i)
        m_tablesGoingOn += m_written.At(i).element->id == E::Table ? 1 : 0;
    m_pieceStart = m_out.size();
    m_budget.pieceSize = 0;
    m_budget.itemsInPiece = 0;
    m_budget.pieceHasTable = m_written.Count(E::Table) > 0;
    return made;
}

void TPageWriter::SplitBlock()
{
    const int block = m_written.InnermostWhere([](const Written &w) { return w.element->is(kSeamMargins); });
    if (block < 0 || m_written.At(block).element->isCell() || m_written.At(block).element->id == E::Table) {
        // A cell ended and begun again would be a new cell.
        m_out += QLatin1StringView("<div></div>");
    } else {
        endWritten(block, m_written.Depth(), true);
        reopenWritten(block, m_written.Depth());
    }
}

// Writes the ends of the written elements from `from` up, which stay open:
// they begin again with reopenWritten(). The bottom margin goes to an
// element's own block as it begins, and moves on to each next line of
// preformatted text: left out where that block goes on after this. A
// list's goes to its last item, which the last here is not.
void TPageWriter::endWritten(int from, int to, bool midBlock)
{
    bool ownBlock = midBlock;
    for (int i = to; i-- > from;) {
        const Written &w = m_written.At(i);
        const bool goesOn = ownBlock && w.element->is(kSeamMargins) && !w.blockInside;
        ownBlock = ownBlock && !w.element->is(kSeamMargins);
        if (goesOn || w.element->is(kEndMargin))
            m_out.insert(w.tagEnd,
                         QLatin1StringView(w.tagEndsInStyle ? ";margin-bottom:0" : " style=\"margin-bottom:0\""));
    }
    // The engine drops a line end just before the end of preformatted text:
    // one of its own, so that an empty line stays.
    if (midBlock && to == m_written.Depth() && to > from && m_written.At(to - 1).element->isPreformatted())
        m_out += u'\n';
    for (int i = to; i-- > from;)
        writeEndTag(m_written.At(i));
}

void TPageWriter::CarryStyle(QStringView sheet, int longest)
{
    if (!m_carryStyles)
        return;
    m_styles += sheet;
    if (m_styles.size() > longest) {
        m_carryStyles = false;
        m_styles.clear();
    }
}

// Writes the carried style sheets from `given` up to `upTo`.
void TPageWriter::writeCarriedStyles(qsizetype &given, qsizetype upTo)
{
    upTo = std::min(upTo, m_styles.size());
    if (upTo <= given)
        return;
    m_out += QLatin1StringView("<style>");
    m_out += QStringView(m_styles).mid(given, upTo - given);
    m_out += QLatin1StringView("</style>");
    given = upTo;
}

// Writes the starts of the written elements from `from` up again: those
// below `begun` go on, without their top margin, and a list item as a
// block of its list; those above begin here. `withStyles`: each after the
// part of the carried style sheets that came before it in the page.
void TPageWriter::reopenWritten(int from, int begun, bool withStyles)
{
    qsizetype stylesGiven = 0;
    for (int i = from; i < m_written.Depth(); ++i) {
        Written &w = m_written.At(i);
        if (withStyles)
            writeCarriedStyles(stylesGiven, w.stylesBefore);
        const bool goesOn = i < begun;
        if (w.element->id == E::Table && goesOn && m_tables >= m_bounds.MaxTables) {
            // No more tables: this one ends here, and what is inside it.
            while (m_written.Depth() > i)
                m_written.Pop();
            break;
        }
        m_tables += w.element->id == E::Table && goesOn ? 1 : 0;
        w.partGoesOn = w.element->id == E::Table && goesOn;
        if (w.element->id == E::Li && goesOn) {
            static const THtmlElement &div = LookupElement(u"div");
            w.element = &div;
            w.tag = QStringLiteral("<div") + w.tag.mid(3);
            w.itemGoingOn = true;
        }
        w.tagStart = m_out.size();
        m_out += w.tag;
        w.tagEndsInStyle = goesOn && w.element->is(kSeamMargins);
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
                m_out += QLatin1StringView("<td colspan=\"") + QString::number(held) + u'"' + markStyle(kHeldColumns)
                         + QLatin1StringView("></td>");
        }
        // A numbered list is joined to its part before, up to a length.
        if (w.element->isList() && goesOn) {
            w.reopened = w.element->id == E::Ol && w.items > 0 && w.items < m_bounds.MaxJoinedListItems;
            if (!w.reopened)
                w.items = 0;
        }
    }
    if (withStyles)
        writeCarriedStyles(stylesGiven, m_styles.size());
    MarkShown();
}
