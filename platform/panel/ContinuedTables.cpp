#include "platform/panel/ContinuedTables.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Set on a table's format once its columns have the widths of a layout:
// the parts of the table after it take the same.
constexpr int kLinedUp = QTextFormat::UserProperty + 1;
// Set on a table's format where the widths measured from its part before
// do not lay its columns out where that part's are: the parts after it
// keep their own widths too, without measuring again.
constexpr int kOwnWidths = QTextFormat::UserProperty + 2;
// Set with the widths a table's parts share where, laid out with them, a
// part breaks a word already: its columns are too narrow for its words
// whatever the widths, and its parts are not checked again.
constexpr int kBreaksWords = QTextFormat::UserProperty + 3;

// Calls `visit` with each cell of the table once in each row it begins in
// or spans into, left to right.
template <typename Visit> void forEachCellOfEachRow(const QTextTable &table, Visit visit)
{
    for (int row = 0; row < table.rows(); ++row) {
        for (int column = 0; column < table.columns();) {
            const QTextTableCell cell = table.cellAt(row, column);
            visit(cell);
            column = cell.column() + std::max(1, cell.columnSpan());
        }
    }
}

// A table's format without the widths of its part before.
QTextTableFormat withOwnWidths(QTextTableFormat format)
{
    format.clearProperty(QTextFormat::TableColumnWidthConstraints);
    format.clearProperty(kLinedUp);
    format.clearProperty(kBreaksWords);
    return format;
}

qreal cellPadding(const QTextTableCellFormat &cell, QTextFormat::Property side, const QTextTableFormat &table)
{
    return cell.hasProperty(side) ? cell.doubleProperty(side) : table.cellPadding();
}

// How wide a cell is as laid out, padding included, from its first block;
// -1 where that block does not fill it (a list, margins, an indent). Cell
// borders and floats are not counted: checkEdges() checks the result.
qreal laidOutWidth(QTextDocument &document, const QTextTableCell &cell, const QTextTableFormat &table)
{
    const QTextBlock block = cell.firstCursorPosition().block();
    const QTextBlockFormat look = block.blockFormat();
    if (block.textList() || look.leftMargin() != 0 || look.rightMargin() != 0 || look.indent() != 0
        || look.textIndent() != 0)
        return -1;
    const QRectF laidOut = document.documentLayout()->blockBoundingRect(block);
    if (laidOut.isEmpty())
        return -1;
    const QTextTableCellFormat padding = cell.format().toTableCellFormat();
    return laidOut.width() + cellPadding(padding, QTextFormat::TableCellLeftPadding, table)
           + cellPadding(padding, QTextFormat::TableCellRightPadding, table);
}

// The widths of a table's columns as laid out, padding included: a column's
// cells hold blocks as wide as it. Columns that no cell has to itself share
// what a cell across them has beyond its other columns (and the space
// between them). Each cell is looked at once in each pass. Empty when the
// document is not laid out, or when a column has no cell to measure.
QList<QTextLength> laidOutWidths(QTextDocument &document, QTextTable &table)
{
    const QTextTableFormat format = table.format();
    const qreal between = format.borderCollapse() ? 0 : 2 * format.border() + format.cellSpacing();
    const int columns = table.columns();
    QList<qreal> widths(columns, -1);
    for (int spanned = 1; spanned <= 2; ++spanned) {
        forEachCellOfEachRow(table, [&](const QTextTableCell &cell) {
            const int span = std::max(1, cell.columnSpan());
            const int first = cell.column();
            if ((spanned == 1) != (span == 1))
                return;
            // What the cell's columns already known take, and how many
            // share the rest.
            qreal known = (span - 1) * between;
            int unknown = 0;
            for (int c = first; c < first + span; ++c) {
                known += std::max<qreal>(0, widths[c]);
                unknown += widths[c] < 0 ? 1 : 0;
            }
            const qreal width = unknown > 0 ? laidOutWidth(document, cell, format) : -1;
            for (int c = first; width >= 0 && c < first + span; ++c) {
                if (widths[c] < 0)
                    widths[c] = std::max<qreal>(1, (width - known) / unknown);
            }
        });
    }
    QList<QTextLength> lengths;
    for (const qreal width : widths) {
        if (width < 0)
            return {};
        lengths.append(QTextLength(QTextLength::FixedLength, width));
    }
    return lengths;
}

// Where a table's columns begin, and its width, as laid out.
QList<qreal> laidOutEdges(QTextDocument &document, QTextTable &table)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    QList<qreal> edges(table.columns(), -1);
    forEachCellOfEachRow(table, [&](const QTextTableCell &cell) {
        if (edges[cell.column()] < 0)
            edges[cell.column()] = layout->blockBoundingRect(cell.firstCursorPosition().block()).left();
    });
    edges.append(layout->frameBoundingRect(&table).width());
    return edges;
}

// Whether a line of the table, as laid out, ends where no line may: inside
// a word too wide for its column.
bool breaksAWord(QTextDocument &document, const QTextTable &table)
{
    const QTextBlock last = document.findBlock(table.lastPosition());
    if (document.documentLayout()->blockBoundingRect(last).isEmpty())
        return false;
    for (QTextBlock block = document.findBlock(table.firstPosition());
         block.isValid() && block.position() <= table.lastPosition(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout || layout->lineCount() < 2)
            continue;
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, block.text());
        for (int i = 1; i < layout->lineCount(); ++i) {
            breaks.setPosition(layout->lineAt(i).textStart());
            if (!breaks.isAtBoundary())
                return true;
        }
    }
    return false;
}

// Gives `table` (in the piece, not laid out) the column widths of `before`,
// its part in the page: those `before` shares with its own part before, or
// those of its layout, measured. True where measured: the table's edges are
// then to be checked once it is laid out (checkEdges()). The part before is
// on the screen and keeps its own widths.
bool lineUp(QTextDocument &document, QTextTable &before, QTextTable &table)
{
    const QTextTableFormat was = before.format();
    QTextTableFormat format = table.format();
    bool measured = false;
    if (was.boolProperty(kOwnWidths)) {
        format.setProperty(kOwnWidths, true);
    } else {
        QList<QTextLength> widths = was.columnWidthConstraints();
        bool breaksWords = was.boolProperty(kBreaksWords);
        if (!was.boolProperty(kLinedUp)) {
            widths = laidOutWidths(document, before);
            breaksWords = breaksAWord(document, before);
            measured = true;
        }
        if (widths.isEmpty()) {
            format.setProperty(kOwnWidths, true);
            measured = false;
        } else {
            widths.resize(table.columns());
            format.setColumnWidthConstraints(widths);
            format.setProperty(kLinedUp, true);
            format.setProperty(kBreaksWords, breaksWords);
        }
    }
    table.setFormat(format);
    return measured;
}

// Where a table given measured widths begins its columns elsewhere than its
// part before (what the cells' blocks do not show: cell borders, floats),
// each column takes what it lacks against the next one's edge, and the
// last what the table's width lacks beyond them; if they still differ, it
// keeps widths of its own, and so do the parts after it.
void checkEdges(QTextDocument &document, QTextTable &before, QTextTable &table)
{
    const QList<qreal> shown = laidOutEdges(document, before);
    QTextTableFormat format = table.format();
    QList<QTextLength> widths = format.columnWidthConstraints();
    const int columns = int(std::min(shown.size() - 1, widths.size()));
    for (int attempt = 0;; ++attempt) {
        const QList<qreal> edges = laidOutEdges(document, table);
        qreal moved = std::abs(edges.last() - shown.last());
        for (int c = 0; c < columns; ++c)
            moved = std::max(moved, std::abs(edges[c] - shown[c]));
        if (moved <= 0.5 || columns == 0)
            return;
        if (attempt == 1 || columns != edges.size() - 1) {
            QTextTableFormat own = withOwnWidths(format);
            own.setProperty(kOwnWidths, true);
            table.setFormat(own);
            return;
        }
        qreal madeUp = 0;
        for (int c = 0; c + 1 < columns; ++c) {
            const qreal lack = (shown[c + 1] - shown[c]) - (edges[c + 1] - edges[c]);
            widths[c] = QTextLength(QTextLength::FixedLength, widths[c].rawValue() + lack);
            madeUp += lack;
        }
        const qreal lack = shown.last() - edges.last() - madeUp;
        widths[columns - 1] = QTextLength(QTextLength::FixedLength, widths[columns - 1].rawValue() + lack);
        format.setColumnWidthConstraints(widths);
        table.setFormat(format);
    }
}

} // namespace

// The `goingOn` tables that go on from the piece before: the piece's first
// table, with its part there the last table of the page; the first table
// in that one, with its part there the last in that part; and so on.
// Returns the parts there, outermost first, each with whether its widths
// were measured.
QList<TContinuedTable> LineUpContinuedTables(QTextDocument &page, QTextDocument &part, int goingOn)
{
    // Columns line up at the width the page is shown at; a document not
    // shown yet has none, and would be laid out here for nothing.
    QList<TContinuedTable> befores;
    if (page.textWidth() <= 0)
        return befores;
    QTextFrame *in = part.rootFrame();
    QTextFrame *inBefore = page.rootFrame();
    while (befores.size() < goingOn) {
        const QList<QTextFrame *> frames = in->childFrames();
        const QList<QTextFrame *> framesBefore = inBefore->childFrames();
        QTextTable *table = frames.isEmpty() ? nullptr : qobject_cast<QTextTable *>(frames.first());
        QTextTable *before = framesBefore.isEmpty() ? nullptr : qobject_cast<QTextTable *>(framesBefore.last());
        if (!table || !before)
            return befores;
        befores.append({before, lineUp(page, *before, *table)});
        in = table;
        inBefore = before;
    }
    return befores;
}

// Once the piece from `from` is laid out: parts given measured widths
// have their edges checked against their parts before, and a part that
// breaks a word where its part before did not takes widths of its own (its
// columns move there, its words stay whole), as do the tables in it; the
// parts after it line up with it.
void SettleContinuedTables(QTextDocument &page, int from, const QList<TContinuedTable> &befores)
{
    const QList<QTextFrame *> frames = page.rootFrame()->childFrames();
    const auto first =
        std::find_if(frames.begin(), frames.end(), [from](QTextFrame *f) { return f->firstPosition() > from; });
    QList<QTextTable *> tables;
    for (QTextTable *table = first == frames.end() ? nullptr : qobject_cast<QTextTable *>(*first);
         table && tables.size() < befores.size(); table = qobject_cast<QTextTable *>(table->childFrames().value(0)))
        tables.append(table);
    for (qsizetype i = 0; i < tables.size(); ++i) {
        if (befores[i].measured)
            checkEdges(page, *befores[i].part, *tables[i]);
    }
    // The outermost part that breaks a word (a table in it is in its text),
    // and the parts in it. Where the part before broke one already with the
    // same widths, breaking one is no news.
    QList<std::pair<QTextTable *, QTextTableFormat>> parts;
    for (QTextTable *table : tables) {
        const QTextTableFormat format = table->format();
        if (!parts.isEmpty()
            || (format.boolProperty(kLinedUp) && !format.boolProperty(kBreaksWords) && breaksAWord(page, *table)))
            parts.append({table, format});
    }
    if (parts.isEmpty())
        return;
    for (auto &[part, linedUp] : parts)
        part->setFormat(withOwnWidths(linedUp));
    // A word wider than the page breaks whatever the widths: the widths
    // stay, and the parts after are not checked again.
    if (breaksAWord(page, *parts.first().first)) {
        for (auto &[part, linedUp] : parts) {
            linedUp.setProperty(kBreaksWords, true);
            part->setFormat(linedUp);
        }
    }
}
