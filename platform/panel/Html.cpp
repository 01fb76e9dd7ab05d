#include "platform/panel/Html.h"

#include "platform/controls/FormReader.h"
#include "platform/controls/Keys.h"
#include "platform/page/Page.h"
#include "platform/base/Streams.h"
#include "platform/base/Strings.h"
#include "platform/base/TextDecoding.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHideEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <algorithm>

namespace {

// A press and release at most this far apart, in each direction, is a tap.
constexpr int kTapSlop = 3;

QVariant refusedResource(int type)
{
    // The text engine reads a file by itself when it is handed no image, so
    // every image is answered with an empty one-pixel picture.
    if (type == QTextDocument::ImageResource) {
        static const QImage blank = [] {
            QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            return image;
        }();
        return blank;
    }
    if (type == QTextDocument::StyleSheetResource)
        return QString();
    return QByteArray();
}

// Fixed-pitch text (pre, code, tt, kbd, samp, and whatever the page puts in
// the generic monospace face) in `family`, with the system's monospace face
// behind it. One edit: the layout hears of it once.
void useFixedFamily(QTextDocument &document, const QString &family)
{
    QTextCursor cursor(&document);
    QTextCharFormat fixed;
    fixed.setFontFamilies(QStringList{family, QStringLiteral("monospace")});
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().fontFamilies().toStringList().value(0) != QLatin1String("monospace"))
                continue;
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(fixed);
        }
    }
    cursor.endEditBlock();
}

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
// borders and floats are not counted: lineUp() checks the result.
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

// ---------------------------------------------------------------- TIpHtml

TIpHtml::TIpHtml(QObject *parent) : QTextDocument(parent)
{
    setUndoRedoEnabled(false);
}

TIpHtml::~TIpHtml() = default;

void TIpHtml::LoadFromStream(TMemoryStream &stream)
{
    LoadFromBytes(stream.ReadToEnd());
}

void TIpHtml::LoadFromBytes(QByteArrayView html)
{
    m_rest = std::make_unique<TPageShaper>(DecodeHtml(html), m_bounds);
    const QString first = m_rest->NextPiece();
    takeColours();
    setHtml(first);
    pieceTaken();
}

bool TIpHtml::AddNextPiece()
{
    if (!m_rest)
        return false;
    const QString piece = m_rest->NextPiece();
    takeColours();
    appendPiece(piece);
    pieceTaken();
    return true;
}

// The body's colours, which the engine ignores: the text's for the panel,
// the links' as a rule of the document's own style sheet, which the page's
// style sheets override.
void TIpHtml::takeColours()
{
    if (!m_textColour.isValid() && !m_rest->TextColour().isEmpty())
        m_textColour = QColor::fromString(m_rest->TextColour());
    const QColor link = QColor::fromString(m_rest->LinkColour());
    if (link.isValid() && defaultStyleSheet().isEmpty())
        setDefaultStyleSheet(QLatin1StringView("a:link { color: ") + link.name() + QLatin1StringView(" }"));
}

void TIpHtml::pieceTaken()
{
    m_cut = m_rest->Cut();
    if (m_rest->AtEnd())
        m_rest.reset();
}

void TIpHtml::AddRest()
{
    while (AddNextPiece()) {
    }
}

void TIpHtml::DropRest()
{
    m_rest.reset();
}

void TIpHtml::SetFixedFamily(const QString &family)
{
    m_fixedFamily = family;
    if (!family.isEmpty())
        useFixedFamily(*this, family);
}

// A piece parsed on its own joins the page as new blocks. The text engine
// merges the first block of what it inserts into the block at the cursor,
// with that block's format, so the piece gets a block of its own format
// first; a piece that begins with a list or a table makes its own.
void TIpHtml::appendPiece(const QString &html)
{
    TIpHtml part;
    part.setDefaultStyleSheet(defaultStyleSheet());
    part.setHtml(html);
    m_refused += part.m_refused;
    // The page's background comes with its body, which may come late.
    const QTextFrameFormat partFrame = part.rootFrame()->frameFormat();
    QTextFrameFormat frame = rootFrame()->frameFormat();
    if (partFrame.hasProperty(QTextFormat::BackgroundBrush) && partFrame.background() != frame.background()) {
        frame.setBackground(partFrame.background());
        rootFrame()->setFrameFormat(frame);
    }
    if (!m_fixedFamily.isEmpty())
        useFixedFamily(part, m_fixedFamily);
    QTextCursor all(&part);
    all.select(QTextCursor::Document);
    const QTextBlock first = part.begin();
    const bool list = first.textList() != nullptr;
    const bool table = QTextCursor(first).currentTable()
                       || (first.length() == 1 && first.next().isValid() && QTextCursor(first.next()).currentTable());

    const QList<TablePartBefore> linedUp = lineUpContinuedTables(part, m_rest ? m_rest->TablesGoingOn() : 0);
    const int firstBlock = blockCount();
    QTextCursor end(this);
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    if (list)
        end.insertBlock(QTextBlockFormat(), first.charFormat());
    else if (!table)
        end.insertBlock(first.blockFormat(), first.charFormat());
    const int mark = end.position();
    end.insertFragment(QTextDocumentFragment(all));
    if (list) {
        // The list began a block of its own after the empty one.
        QTextCursor empty(this);
        empty.setPosition(mark);
        if (empty.block().length() == 1)
            empty.deletePreviousChar();
    }
    joinContinuedLists(firstBlock - 1);
    end.endEditBlock();
    if (!linedUp.isEmpty())
        settleContinuedTables(mark, linedUp);
}

// The `goingOn` tables that go on from the piece before: the piece's first
// table, with its part there the last table of the page; the first table
// in that one, with its part there the last in that part; and so on.
// Returns the parts there, outermost first, each with whether its widths
// were measured.
QList<TIpHtml::TablePartBefore> TIpHtml::lineUpContinuedTables(QTextDocument &part, int goingOn)
{
    // Columns line up at the width the page is shown at; a document not
    // shown yet has none, and would be laid out here for nothing.
    QList<TablePartBefore> befores;
    if (textWidth() <= 0)
        return befores;
    QTextFrame *in = part.rootFrame();
    QTextFrame *inBefore = rootFrame();
    while (befores.size() < goingOn) {
        const QList<QTextFrame *> frames = in->childFrames();
        const QList<QTextFrame *> framesBefore = inBefore->childFrames();
        QTextTable *table = frames.isEmpty() ? nullptr : qobject_cast<QTextTable *>(frames.first());
        QTextTable *before = framesBefore.isEmpty() ? nullptr : qobject_cast<QTextTable *>(framesBefore.last());
        if (!table || !before)
            return befores;
        befores.append({before, lineUp(*this, *before, *table)});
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
void TIpHtml::settleContinuedTables(int from, const QList<TablePartBefore> &befores)
{
    const QList<QTextFrame *> frames = rootFrame()->childFrames();
    const auto first =
        std::find_if(frames.begin(), frames.end(), [from](QTextFrame *f) { return f->firstPosition() > from; });
    QList<QTextTable *> tables;
    for (QTextTable *table = first == frames.end() ? nullptr : qobject_cast<QTextTable *>(*first);
         table && tables.size() < befores.size(); table = qobject_cast<QTextTable *>(table->childFrames().value(0)))
        tables.append(table);
    for (qsizetype i = 0; i < tables.size(); ++i) {
        if (befores[i].measured)
            checkEdges(*this, *befores[i].part, *tables[i]);
    }
    // The outermost part that breaks a word (a table in it is in its text),
    // and the parts in it. Where the part before broke one already with the
    // same widths, breaking one is no news.
    QList<std::pair<QTextTable *, QTextTableFormat>> parts;
    for (QTextTable *table : tables) {
        const QTextTableFormat format = table->format();
        if (!parts.isEmpty()
            || (format.boolProperty(kLinedUp) && !format.boolProperty(kBreaksWords) && breaksAWord(*this, *table)))
            parts.append({table, format});
    }
    if (parts.isEmpty())
        return;
    for (auto &[part, linedUp] : parts)
        part->setFormat(withOwnWidths(linedUp));
    // A word wider than the page breaks whatever the widths: the widths
    // stay, and the parts after are not checked again.
    if (breaksAWord(*this, *parts.first().first)) {
        for (auto &[part, linedUp] : parts) {
            linedUp.setProperty(kBreaksWords, true);
            part->setFormat(linedUp);
        }
    }
}

// A numbered list that goes on from the piece before is joined to its part
// there (the nearest list before it at the same indent), so that its
// numbers go on. A page can set the same mark on its own items: a piece
// joins at most as many lists as it can open again, each looked for a
// bounded way back.
void TIpHtml::joinContinuedLists(int fromBlock)
{
    constexpr int kMostJoins = 8;
    constexpr int kLongestLook = 4096;
    int joins = 0;
    for (QTextBlock block = findBlockByNumber(std::max(0, fromBlock)); block.isValid(); block = block.next()) {
        if (block.userState() != kContinuedListItem)
            continue;
        block.setUserState(-1);
        QTextList *list = block.textList();
        if (!list || joins >= kMostJoins)
            continue;
        ++joins;
        const int indent = list->format().indent();
        QTextList *before = nullptr;
        int looked = 0;
        for (QTextBlock b = block.previous(); b.isValid() && !before && looked < kLongestLook;
             b = b.previous(), ++looked) {
            if (b.textList() && b.textList() != list && b.textList()->format().indent() == indent)
                before = b.textList();
        }
        if (!before || before->format().style() != list->format().style()
            || before->count() + list->count() > m_bounds.MaxJoinedListItems + m_bounds.MaxListItems)
            continue;
        QList<QTextBlock> items;
        for (int i = 0; i < list->count(); ++i)
            items.append(list->item(i));
        for (const QTextBlock &item : items)
            before->add(item);
    }
}

QVariant TIpHtml::loadResource(int type, const QUrl &)
{
    ++m_refused;
    return refusedResource(type);
}

// ---------------------------------------------------------------- TIpHtmlPanel

TIpHtmlPanel::TIpHtmlPanel(QWidget *parent) : QTextEdit(parent)
{
    setReadOnly(true);
    // Text can be selected (and copied) with the pointer; the keys scroll.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setUndoRedoEnabled(false);
    setAccessibleName(QStringLiteral("Web page"));
    m_ownPalette = palette();
    WatchKeyReleases();
    // One piece of a page at each turn of the event loop.
    m_grow.setInterval(0);
    connect(&m_grow, &QTimer::timeout, this, &TIpHtmlPanel::grow);
}

void TIpHtmlPanel::SetHtml(TIpHtml *document)
{
    if (!document || document == m_document)
        return;
    TIpHtml *previous = m_document;
    document->setParent(this);
    document->SetFixedFamily(m_fixedTypeface);
    document->setDefaultFont(defaultFont());
    QPalette colours = m_ownPalette;
    if (document->TextColour().isValid())
        colours.setColor(QPalette::Text, document->TextColour());
    setPalette(colours);
    m_document = document;
    setDocument(document);
    delete previous;
    moveCursor(QTextCursor::Start);
    if (document->Whole())
        m_grow.stop();
    else
        m_grow.start();
}

void TIpHtmlPanel::grow()
{
    if (!m_document || !m_document->AddNextPiece()) {
        m_grow.stop();
        return;
    }
    if (m_document->Whole())
        m_grow.stop();
}

void TIpHtmlPanel::hideEvent(QHideEvent *event)
{
    // Hidden by the program (not by the window going away on the screen):
    // the page is left, and what it had still to add goes.
    if (!event->spontaneous() && m_document) {
        m_grow.stop();
        m_document->DropRest();
    }
    QTextEdit::hideEvent(event);
}

QFont TIpHtmlPanel::defaultFont() const
{
    QFont font = QApplication::font();
    if (!IsName(m_defaultTypeFace, "default") && !m_defaultTypeFace.isEmpty())
        font.setFamilies({m_defaultTypeFace});
    if (m_defaultFontSize > 0)
        font.setPointSize(m_defaultFontSize);
    return font;
}

void TIpHtmlPanel::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Only a fresh press asks: a held key would ask again the moment the
        // dialog closes.
        event->accept();
        if (!IsKeyRepeat(event))
            Q_EMIT OnClick(this);
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void TIpHtmlPanel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    m_pressPos = event->position().toPoint();
    m_pressOnLink = event->button() == Qt::LeftButton && !anchorAt(m_pressPos).isEmpty();
    QTextEdit::mousePressEvent(event);
}

void TIpHtmlPanel::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    if (!m_pressed)
        return;
    m_pressed = false;
    const QPoint pos = event->position().toPoint();
    const bool onLink = m_pressOnLink || (event->button() == Qt::LeftButton && !anchorAt(pos).isEmpty());
    const QPoint moved = pos - m_pressPos;
    if (!onLink && std::abs(moved.x()) <= kTapSlop && std::abs(moved.y()) <= kTapSlop)
        Q_EMIT OnClick(this);
}

void TIpHtmlPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a quick double tap is a press like any other.
    mousePressEvent(event);
}

TPropResult TIpHtmlPanel::SetProperty(const QString &name, const TFormValue &value)
{
    // Print margins are checked and dropped: the panel has no print command,
    // so there is nothing for them to change.
    static const auto margin = [](TIpHtmlPanel &, const TFormValue &v) { return Take(DecimalValue(v), [](double) {}); };
    static const TPropertySetter<TIpHtmlPanel> properties[] = {
        {"FixedTypeface",
         [](TIpHtmlPanel &p, const TFormValue &v) {
             return Take(StringValue(v), [&](const QString &face) { p.m_fixedTypeface = face; });
         }},
        {"DefaultTypeFace",
         [](TIpHtmlPanel &p, const TFormValue &v) {
             return Take(StringValue(v), [&](const QString &face) { p.m_defaultTypeFace = face; });
         }},
        {"DefaultFontSize",
         [](TIpHtmlPanel &p, const TFormValue &v) {
             const std::optional<int> size = IntValue(v);
             return Take(size && *size > 0 ? size : std::nullopt, [&](int n) { p.m_defaultFontSize = n; });
         }},
        // The page is read leniently and nothing reports its errors, so only
        // False can be honoured.
        {"FlagErrors",
         [](TIpHtmlPanel &, const TFormValue &v) {
             return Take(BoolValue(v), [](bool on) { return on ? TPropResult::Unsupported : TPropResult::Done; });
         }},
        {"PrintSettings.MarginLeft", margin},
        {"PrintSettings.MarginTop", margin},
        {"PrintSettings.MarginRight", margin},
        {"PrintSettings.MarginBottom", margin},
    };
    return SetControlFromTable(properties, *this, name, value);
}

#include "moc_Html.cpp"
