#include "platform/page/Page.h"

#include "platform/page/HtmlReading.h"
#include "platform/page/Markup.h"
#include "platform/page/PageWriter.h"

#include <QList>

#include <algorithm>

namespace {

using E = THtmlElement;

constexpr QChar kZeroWidthSpace(0x200B);
constexpr int kTablePieces = 4;
// How far beyond its size a piece grows to keep a list item or a table row
// whole.
constexpr int kOverflow = 2;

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
    THtmlPageReading m_reading{*this};
    qint64 m_ancestry = 0; // elements, each once and once more for each ancestor
    qint64 m_rules = 0;
};

} // namespace

class TPageShaper::Shaper final : private THtmlPageReading::Listener
{
public:
    Shaper(QStringView html, const TPageBounds &bounds) : m_in(html), m_bounds(bounds), m_scan(html)
    {
        m_stylesDropped =
            html.contains(QLatin1StringView("<style"), Qt::CaseInsensitive) && StyleWork(html, bounds).exceedsBound();
    }

    bool atEnd() const { return m_ended && m_ready.isEmpty(); }
    bool cut() const { return m_cut; }
    bool stylesDropped() const { return m_stylesDropped; }
    QString textColour() const { return m_writer.TextColour(); }
    QString linkColour() const { return m_writer.LinkColour(); }
    int tablesGoingOn() const { return m_tablesGoingOn; }

    // The page is read token by token until a piece is ready.
    QString nextPiece()
    {
        while (m_ready.isEmpty() && !m_ended) {
            const THtmlToken t = m_cut ? THtmlToken{} : m_scan.Next();
            switch (t.kind) {
            case THtmlToken::Text: text(t.begin, t.end); break;
            case THtmlToken::StartTag:
                if (!m_reading.InStyleSheet() && !m_reading.InScript() && m_budget.elements >= m_bounds.MaxElements)
                    cutPage();
                else
                    m_reading.StartTag(t);
                break;
            case THtmlToken::EndTag: m_reading.EndTag(t); break;
            case THtmlToken::Skipped:
                if (t.declaration && !m_reading.InPreformatted())
                    m_scan.SkipSpaces();
                break;
            case THtmlToken::Unterminated: break; // the engine would show nothing after it either
            case THtmlToken::End:
                m_writer.Close();
                m_ready.append(m_writer.TakePiece());
                m_ended = true;
                break;
            }
        }
        if (m_ready.isEmpty())
            return {};
        const TPagePiece piece = m_ready.takeFirst();
        m_tablesGoingOn = piece.tablesGoingOn;
        return piece.html;
    }

private:
    // ---------------------------------------------------------- elements

    // An element begins in the page: it is written when every bound allows
    // it, and a piece may end before it.
    int Begins(const THtmlElement &element, const QString &name, const QList<THtmlAttribute> &attributes,
               bool holds) override
    {
        // A piece ends only before an element that is written: one left
        // out begins no block. Not before a rule: at the start of a piece
        // it would take the look of the block that the elements opened
        // again make. Nor before a body, which begins no block of its own.
        const bool plain = element.id != E::Unknown || TextUtil::IsPlainName(name, true);
        const bool writes =
            plain && m_hiddenLeftOut == 0 && inWrittenTable(element) && m_writer.MayWrite(element, holds);
        if (element.is(kBreaksPiece)) {
            if (writes && breaksHere(element))
                breakPiece();
            if (writes)
                m_budget.newBlock();
        }
        // An element written ends a run of visible characters; one left out
        // does not: the engine reads the text around it as one run.
        if (writes)
            m_budget.run = 0;
        const int id = writes ? m_writer.Write(element, name, attributes, holds) : 0;
        m_hiddenLeftOut += element.isHidden() && holds && id == 0 ? 1 : 0;
        if (element.is(kCostsALine) && writes) {
            // Each line of a paragraph is laid out with it, and so is each
            // image in it, an object of its own.
            m_budget.blockLength += kLineCost;
            m_budget.pieceSize += kLineCost * m_writer.Weight();
            if (m_budget.blockLength >= m_bounds.MaxBlock)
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
            return at >= 0 && open.At(at).id != 0 && m_writer.IsOpen(open.At(at).id);
        };
        if (element.isCell())
            return written(E::Tr) && written(E::Table);
        return !element.isTablePart() || written(E::Table);
    }

    // Where an element written ends, so does a run; where a block written
    // ends, the next text begins another.
    void EndTagCloses(const THtmlPageReading::Open &closing) override
    {
        if (closing.id == 0)
            return;
        m_budget.run = 0;
        if (closing.element->makesBlock())
            m_budget.newBlock();
    }

    void Closed(const THtmlPageReading::Open &closed) override
    {
        if (closed.id)
            m_writer.CloseId(closed.id);
        else if (closed.element->isHidden())
            --m_hiddenLeftOut;
    }

    // ---------------------------------------------------------- pieces

    // A piece that holds a table is given more: the engine goes through the
    // whole document once for each piece that brings a table.
    qint64 pieceLimit() const { return qint64(m_bounds.PieceSize) * (m_budget.pieceHasTable ? kTablePieces : 1); }
    bool pieceFull() const { return m_budget.pieceSize >= pieceLimit(); }

    // Where a piece may end before `next` begins. Inside a list a piece
    // ends before an item, inside a table before a row, so that items and
    // rows stay whole; unless the piece has grown far beyond its size,
    // when it ends before any block. A list with many items in this piece
    // goes on in the next.
    bool breaksHere(const THtmlElement &next) const
    {
        // A piece ends once something in it shows, or once it has grown far
        // beyond its size with nothing to show.
        if (m_reading.InStyleSheet() || (m_reading.InPreformatted() && next.id != E::Pre)
            || (!m_writer.PieceShows() && m_budget.pieceSize < pieceLimit() * kOverflow))
            return false;
        const auto &written = m_writer.Elements();
        const int container = written.InnermostWhere(
            [](const TPageWriter::Written &w) { return w.element->id == E::Table || w.element->isList(); });
        if (container >= 0 && next.id == E::Li && written.At(container).element->isList()) {
            const int items = written.At(container).items;
            if (items > 0 && items % m_bounds.MaxListItems == 0 && m_budget.itemsInPiece > 0)
                return true;
        }
        if (!pieceFull())
            return false;
        if (container < 0 || m_budget.pieceSize >= pieceLimit() * kOverflow)
            return true;
        return next.id == (written.At(container).element->id == E::Table ? E::Tr : E::Li);
    }

    // Ends the piece here and begins the next with the page's style sheets
    // and with what is open. `midBlock`: the piece ends inside a block (a
    // line of preformatted text, a long paragraph), which the next piece
    // goes on with.
    void breakPiece(bool midBlock = false) { m_ready.append(m_writer.BreakPiece(midBlock)); }

    // A paragraph too long to lay out in one go goes on as a new one: in the
    // next piece when this one is full, else here.
    void splitBlock()
    {
        static const THtmlElement &div = LookupElement(u"div");
        if (breaksHere(div))
            breakPiece(true);
        else
            m_writer.SplitBlock();
        m_budget.newBlock();
    }

    // Ends the page here: what is open is closed, and the notice follows.
    void cutPage()
    {
        m_writer.Close();
        m_writer.AppendRaw(QLatin1StringView("<p>") + PageCutNotice() + QLatin1StringView("</p>"));
        m_cut = true;
    }

    // ---------------------------------------------------------- text

    void text(qsizetype begin, qsizetype end)
    {
        // A style sheet is not laid out: written whole, or left out when it
        // would cost too much. Each piece is given it again.
        if (m_reading.InStyleSheet()) {
            if (m_stylesDropped || !styleSheetWritten())
                return;
            const qsizetype at = m_writer.Size();
            m_writer.AppendText(m_in.mid(begin, end - begin));
            m_writer.CarryStyle(m_writer.Since(at), m_bounds.MaxCarriedStyle);
            return;
        }
        if (m_hiddenLeftOut > 0)
            return;
        // Text between a table's rows and cells goes in a cell of its own;
        // spaces there show nothing.
        const auto &written = m_writer.Elements();
        if (!written.IsEmpty() && written.Top().element->holdsOnlyTableParts()
            && !m_in.mid(begin, end - begin).trimmed().isEmpty() && !m_writer.OpenCell())
            return;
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

    // Whether the style element the reading is in was written: one left
    // out (in a table between its rows, say) takes its text with it, which
    // would show as text there.
    bool styleSheetWritten() const
    {
        const auto &open = m_reading.Elements();
        const int style = open.Innermost(E::Style);
        const auto &written = m_writer.Elements();
        return style >= 0 && open.At(style).id != 0 && !written.IsEmpty() && written.Top().id == open.At(style).id;
    }

    // Each line of preformatted text is a paragraph. Where a piece ends,
    // the next opens the element again, which begins the next line.
    qsizetype preformattedLineEnd(qsizetype pos, qsizetype end, qsizetype next = -1)
    {
        if (next < 0)
            next = m_in[pos] == u'\r' && pos + 1 < end && m_in[pos + 1] == u'\n' ? pos + 2 : pos + 1;
        if (m_budget.elements >= m_bounds.MaxElements || m_budget.characters >= m_bounds.MaxCharacters) {
            cutPage();
            return end;
        }
        m_budget.elements += 2;
        m_budget.pieceSize += kLineCost * m_writer.Weight();
        m_budget.newBlock();
        // The engine drops a line end just before the element's end: no
        // piece ends there.
        static const THtmlElement &pre = LookupElement(u"pre");
        if (next < end && breaksHere(pre)) {
            breakPiece(true);
        } else {
            m_writer.AppendRaw(m_in.mid(pos, next - pos));
            m_writer.MarkShown();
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
        // A paragraph or line separator would make a block or a line that
        // no bound counts (400,000 of them, 400,000 blocks): a space here,
        // as a browser shows them; so is a reference to one.
        const QStringView run = m_in.mid(pos, kept);
        if (run.contains(QChar::ParagraphSeparator) || run.contains(QChar::LineSeparator))
            m_writer.AppendRaw(
                run.toString().replace(QChar::ParagraphSeparator, u' ').replace(QChar::LineSeparator, u' '));
        else
            m_writer.AppendRaw(run);
        if (m_reading.InPreformatted())
            m_writer.MarkShown();
        m_budget.run = 0;
        if (m_budget.blockLength >= m_bounds.MaxBlock)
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
            const qsizetype reference = TextUtil::ReferenceEnd(m_in.mid(pos, end - pos), 0);
            length = reference > 0 ? reference : 1;
            // A reference to a control character shows nothing either (the
            // engine's line ends at a null one); one to a paragraph or line
            // separator is a space, as the characters themselves are.
            if (const auto value = TextUtil::NumericReferenceValue(m_in.mid(pos, length))) {
                if ((*value < 0x20 && *value != u'\t' && *value != u'\n' && *value != u'\r') || *value == 0x7F)
                    return pos + length;
                if (*value == QChar::ParagraphSeparator || *value == QChar::LineSeparator) {
                    if (!count())
                        return end;
                    m_writer.AppendRaw(u" ");
                    m_budget.run = 0;
                    if (m_budget.blockLength >= m_bounds.MaxBlock)
                        splitBlock();
                    return pos + length;
                }
                // In preformatted text a line end written as a reference
                // ends a line as the character itself does.
                if ((*value == u'\n' || *value == u'\r') && m_reading.InPreformatted())
                    return preformattedLineEnd(pos, end, pos + length);
            }
        } else if (c.isHighSurrogate() && pos + 1 < end && m_in[pos + 1].isLowSurrogate()) {
            length = 2;
        }
        if (!count())
            return end;
        if (++m_budget.run > m_bounds.MaxRun) {
            if (m_budget.blockLength >= m_bounds.MaxBlock) {
                splitBlock();
                m_budget.blockLength = 1;
            } else {
                m_writer.AppendRaw(QStringView(&kZeroWidthSpace, 1));
            }
            m_budget.run = 1;
        }
        m_writer.AppendText(m_in.mid(pos, length));
        m_writer.MarkShown();
        return pos + length;
    }

    // Counts `n` characters; false when the page is cut before them.
    bool count(int n = 1)
    {
        if (m_budget.characters >= m_bounds.MaxCharacters) {
            cutPage();
            return false;
        }
        m_budget.characters += n;
        m_budget.pieceSize += n * m_writer.Weight();
        m_budget.blockLength += n;
        return true;
    }

    QStringView m_in;
    const TPageBounds m_bounds;
    THtmlScanner m_scan;
    THtmlPageReading m_reading{*this};
    TPageBudget m_budget;
    TPageWriter m_writer{m_bounds, m_budget};

    QList<TPagePiece> m_ready; // pieces made and not yet taken
    int m_tablesGoingOn = 0;   // at the start of the piece taken last
    bool m_stylesDropped = false;
    // Hidden elements open in the reading that were left out (a script, a
    // title in a table): nothing in them is written.
    int m_hiddenLeftOut = 0;
    bool m_ended = false;
    bool m_cut = false;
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
