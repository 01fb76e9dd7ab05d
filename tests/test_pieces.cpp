// A page grown in pieces reads as the same page given at once, block by
// block: the same text, list numbers, table columns, margins and colours.
// And the page as shaped reads as the text engine reads the page as it
// came, and shows every word the engine shows of sloppy markup.
#include "support/document_reading.h"
#include "support/print.h"
#include "support/manual_page.h"
#include "support/row_name.h"

#include "platform/panel/Html.h"
#include "platform/page/HtmlReading.h"
#include "platform/page/Page.h"
#include "platform/base/TextDecoding.h"

#include <QDir>
#include <QFont>
#include <QFile>
#include <QAbstractTextDocumentLayout>
#include <QPalette>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextFrame>
#include <QTextTable>
#include <QTextDocument>

#include <functional>

#include <gtest/gtest.h>

namespace {

#ifdef ORVELLIN_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

QByteArray repeat(int n, const std::function<QByteArray(int)> &unit)
{
    QByteArray out;
    for (int i = 1; i <= n; ++i)
        out += unit(i);
    return out;
}

QByteArray number(int i)
{
    return QByteArray::number(i);
}

// A pocket computer's index page of the old kind: body colours, fonts and
// paragraphs never closed, a table and a numbered list without end tags.
QByteArray oldStyleIndex()
{
    return "<html><head><title>Index</title></head>\n"
           "<body bgcolor=\"#000033\" text=\"#ffffcc\" link=\"#99ccff\">\n<center><h1>The pocket page</h1></center>\n"
           + repeat(220,
                    [](int i) {
                        return "<p><font face=\"Arial\" size=\"2\">News item " + number(i)
                               + ": the text of the item, <a href=\"/item" + number(i) + "\">read on</a> &amp; more\n";
                    })
           + "<table border=1 cellpadding=2>\n"
           + repeat(60,
                    [](int i) {
                        return "<tr><td>" + number(i) + "<td><a href=\"/r" + number(i) + "\">row " + number(i)
                               + "</a><td bgcolor=\"#333366\">note\n";
                    })
           + "</table>\n<ol>\n" + repeat(150, [](int i) { return "<li>entry " + number(i) + "\n"; })
           + "</ol>\n<hr><p><font size=1>the end</body></html>";
}

QByteArray fontParagraphs()
{
    return "<html><body>"
           + repeat(400,
                    [](int i) {
                        return "<p><font face=\"Arial\" size=\"2\">paragraph " + number(i)
                               + " of text <a href=\"/x\">link</a>\n";
                    })
           + "</body></html>";
}

QByteArray paragraphs(int n)
{
    return repeat(n, [](int i) { return "<p>The paragraph number " + number(i) + ", in the body's look.</p>\n"; });
}

QByteArray darkBody()
{
    return "<html><body style=\"color:#e0e0e0; background-color:#101010; font-size:18px; font-family:serif\">"
           + paragraphs(200) + "</body></html>";
}

QByteArray bodyStyleSheet()
{
    return "<html><head><style>body { color: #336699; font-size: 20px } em { color: #aa0000 }</style></head><body>"
           + paragraphs(200) + "</body></html>";
}

QByteArray longOrderedList()
{
    return "<html><body><ol>" + repeat(300, [](int i) { return "<li>item " + number(i) + "</li>\n"; })
           + "</ol><p>after</p></body></html>";
}

QByteArray nestedLists()
{
    return "<html><body><ol>"
           + repeat(40,
                    [](int i) {
                        return "<li>outer " + number(i) + "<ol type=a>"
                               + repeat(6, [](int j) { return "<li>inner " + number(j) + "\n"; }) + "</ol>\n";
                    })
           + "</ol></body></html>";
}

QByteArray longTable()
{
    return "<html><body><p>before</p><table border=1>"
           + repeat(300,
                    [](int i) {
                        return "<tr><td>" + number(i) + "</td><td colspan=2>a wider cell " + number(i)
                               + "</td><td align=right>" + number(i * 7) + "</td></tr>\n";
                    })
           + "</table><p>after</p></body></html>";
}

QByteArray preformatted()
{
    return "<html><body><p>before</p><pre>" + repeat(400, [](int i) { return "line " + number(i) + " of code\n"; })
           + "</pre><blockquote>" + paragraphs(40) + "</blockquote><dl>"
           + repeat(80, [](int i) { return "<dt>term " + number(i) + "<dd>its meaning\n"; }) + "</dl></body></html>";
}

// Paragraphs past the length laid out in one go, and words past the run
// that breaks nowhere.
QByteArray longParagraphs()
{
    return "<html><body>"
           + repeat(6,
                    [](int i) {
                        return "<p>" + repeat(400, [i](int j) { return "word" + number(i * j) + ' '; }) + "</p><p>"
                               + QByteArray(2500, char('a' + i)) + "</p><pre>" + QByteArray(3000, 'x') + "\n\n"
                               + repeat(50, [](int j) { return "code " + number(j) + '\n'; }) + "</pre>";
                    })
           + "</body></html>";
}

QByteArray generatedManual()
{
    return ManualLikePage(qsizetype(256) << 10);
}

struct PageCase
{
    const char *what;
    std::function<QByteArray()> page;
};

const PageCase kPages[] = {
    {"old_style_index", oldStyleIndex},
    {"font_paragraphs", fontParagraphs},
    {"dark_body", darkBody},
    {"body_style_sheet", bodyStyleSheet},
    {"long_ordered_list", longOrderedList},
    {"nested_lists", nestedLists},
    {"long_table", longTable},
    {"preformatted_and_blocks", preformatted},
    {"long_paragraphs", longParagraphs},
    {"generated_manual", generatedManual},
};

TPageBounds wholeBounds()
{
    TPageBounds bounds;
    bounds.PieceSize = 1 << 28;
    return bounds;
}

TPageBounds pieceBounds(int size)
{
    TPageBounds bounds;
    bounds.PieceSize = size;
    return bounds;
}

struct Grown
{
    QList<BlockReading> blocks;
    QString background;
    int pieces = 1;
};

Grown grow(const QByteArray &page, const TPageBounds &bounds, ReadingDetail detail)
{
    TIpHtml document;
    document.SetPageBounds(bounds);
    document.LoadFromBytes(page);
    Grown grown;
    while (document.AddNextPiece())
        ++grown.pieces;
    grown.blocks = ReadBlocks(document, detail);
    grown.background = PageBackground(document);
    return grown;
}

// Pieces against one piece: the same bounds, and only the piece size
// differs. The page at once is grown once for every size.
void expectSameInPieces(const QByteArray &page, const Grown &whole, std::initializer_list<int> pieceSizes)
{
    for (const int pieceSize : pieceSizes) {
        SCOPED_TRACE(pieceSize);
        const Grown pieces = grow(page, pieceBounds(pieceSize), ReadingDetail::Everything);
        if (page.size() >= 8 * pieceSize) {
            EXPECT_GT(pieces.pieces, whole.pieces + 2) << "the page is in pieces";
        }
        EXPECT_EQ(FirstBlockDifference(pieces.blocks, whole.blocks, true), QString());
        EXPECT_EQ(pieces.background, whole.background);
    }
}

void expectSameInPieces(const QByteArray &page, std::initializer_list<int> pieceSizes)
{
    expectSameInPieces(page, grow(page, wholeBounds(), ReadingDetail::Everything), pieceSizes);
}

class InPieces : public ::testing::TestWithParam<PageCase>
{};

// Seams fall elsewhere at each piece size: in a list, between a list and
// its item, in a table, in a long paragraph.
TEST_P(InPieces, ReadsAsInOnePiece)
{
    expectSameInPieces(GetParam().page(), {500, 1000, 2000, 3000, 6000});
}

INSTANTIATE_TEST_SUITE_P(Pages, InPieces, ::testing::ValuesIn(kPages), RowName());

// The page in pieces looks as the page at once where a reader sees it: the
// last paragraph in the body's look, numbers that go on.
TEST(InPieces, TheLastParagraphLooksLikeTheFirst)
{
    TIpHtml document;
    document.SetPageBounds(pieceBounds(300));
    document.LoadFromBytes(darkBody());
    document.AddRest();
    const QTextBlock last = document.lastBlock().previous().isValid() && document.lastBlock().text().isEmpty()
                                ? document.lastBlock().previous()
                                : document.lastBlock();
    ASSERT_TRUE(last.text().startsWith(QStringLiteral("The paragraph number 200"))) << last.text().toStdString();
    const QTextCharFormat look = last.begin().fragment().charFormat();
    EXPECT_EQ(look.foreground().color().name(), QStringLiteral("#e0e0e0"));
    EXPECT_EQ(look.fontFamilies().toStringList().value(0), QStringLiteral("serif"));
    EXPECT_EQ(look.intProperty(QTextFormat::FontPixelSize), 18);
}

TEST(InPieces, ANumberedListGoesOnWithTheNextNumber)
{
    TIpHtml document;
    document.SetPageBounds(pieceBounds(300));
    document.LoadFromBytes(longOrderedList());
    int pieces = 1;
    while (document.AddNextPiece())
        ++pieces;
    ASSERT_GT(pieces, 10);
    QStringList markers;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        if (b.textList())
            markers << b.textList()->itemText(b);
    }
    ASSERT_EQ(markers.size(), 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(markers[i], QString::number(i + 1) + u'.') << "item " << i + 1;
}

// A page may set the panel's own mark on its items: lists are joined no
// further than the panel's own marks would join them, so the work of joining
// stays bounded.
TEST(InPieces, MarksAPageSetsItselfJoinNoLongerLists)
{
    const QByteArray forged =
        "<html><body><ol>"
        + repeat(3000,
                 [](int i) {
                     return "<li style=\"-qt-user-state:" + number(kContinuedListItem) + "\">item " + number(i) + "\n";
                 })
        + "</ol></body></html>";
    TIpHtml document;
    document.LoadFromBytes(forged);
    document.AddRest();
    const TPageBounds bounds;
    int items = 0;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        if (const QTextList *list = b.textList()) {
            ++items;
            ASSERT_LE(list->count(), bounds.MaxJoinedListItems + bounds.MaxListItems) << b.text().toStdString();
        }
    }
    EXPECT_EQ(items, 3000);
}

// A table that goes on across pieces goes on as tables of its own; their
// columns begin where the part's before them do, at the panel's width,
// though later rows hold more text than the first, and the first part stays
// as it was shown. Where a part's own words need a wider column than the
// part before had (numbers that gain a digit), its columns move rather than
// break a word.
QByteArray widening(int rows, const QByteArray &wordsCell = "<td>")
{
    return repeat(rows, [&](int i) {
        return "<tr><td>" + number(i) + "</td>" + wordsCell
               + repeat(1 + i / 15, [](int) { return QByteArray("word "); }) + "</td><td>" + number(i * 7)
               + "</td></tr>\n";
    });
}

QByteArray splitRows()
{
    return "<style>td { border: 2px solid #888 }</style><table cellspacing=0 cellpadding=3>"
           + repeat(6,
                    [](int i) {
                        return "<tr><td>" + (i > 3 ? "a longer first cell " + number(i) : number(i))
                               + "</td><td>short</td><td>"
                               + repeat(150 * i, [](int j) { return "w" + number(j) + ' '; }) + "</td></tr>";
                    })
           + "</table>";
}

struct TableCase
{
    const char *what;
    std::function<QByteArray()> page;
    bool nested;    // the table that goes on is in the cell of another
    int leastParts; // it goes on in this many parts at least
    int mostMoves;  // seams where its columns may move: where a number gains a digit
};

const TableCase kTables[] = {
    {"widening", [] { return "<table border=1>" + widening(240) + "</table>"; }, false, 8, 4},
    {"spanned_cells", [] { return "<table border=1>" + widening(240, "<td colspan=2>") + "</table>"; }, false, 8, 4},
    {"bordered_cells",
     [] {
         return "<style>td { border: 2px solid #888; padding: 3px }</style><table cellspacing=0>" + widening(240)
                + "</table>";
     },
     false, 8, 4},
    {"collapsed_borders",
     [] { return "<table border=1 style=\"border-collapse: collapse\">" + widening(240) + "</table>"; }, false, 8, 4},
    {"rows_split_between_cells", splitRows, false, 3, 1},
    {"a_cell_that_goes_on",
     [] {
         return "<style>td { border: 2px solid #888 }</style><table cellspacing=0><tr><td>a</td><td>"
                + repeat(300, [](int i) { return "<p>paragraph " + number(i) + " of the cell that goes on</p>"; })
                + "</td></tr></table>";
     },
     false, 3, 1},
    {"in_a_cell_of_a_table",
     [] {
         return "<table border=2 cellspacing=4><tr><td>left</td><td><table border=1>" + widening(240)
                + "</table></td></tr></table>";
     },
     true, 8, 4},
};

class TableInPieces : public ::testing::TestWithParam<TableCase>
{};

// Where each column begins, as laid out, and last the table's width.
QList<qreal> columnEdges(QTextDocument &document, QTextTable &table)
{
    QList<qreal> lefts(table.columns(), -1);
    for (int row = 0; row < table.rows(); ++row) {
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            if (cell.column() == column && lefts[column] < 0)
                lefts[column] = document.documentLayout()->blockBoundingRect(cell.firstCursorPosition().block()).left();
        }
    }
    return lefts;
}

// The first line of the document, as laid out, that begins inside a word.
QString firstBrokenWord(QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, block.text());
        for (int i = 1; layout && i < layout->lineCount(); ++i) {
            breaks.setPosition(layout->lineAt(i).textStart());
            if (!breaks.isAtBoundary())
                return block.text();
        }
    }
    return {};
}

TEST_P(TableInPieces, ColumnsLineUpAtEverySeam)
{
    const QByteArray page = "<html><body><p>before</p>" + GetParam().page() + "<p>after</p></body></html>";
    TIpHtml document;
    document.setTextWidth(360);
    document.SetPageBounds(pieceBounds(1200));
    document.LoadFromBytes(page);
    const auto tableParts = [&] {
        QList<QTextTable *> parts;
        for (QTextFrame *frame : document.rootFrame()->childFrames()) {
            auto *table = qobject_cast<QTextTable *>(frame);
            if (table && GetParam().nested)
                table = qobject_cast<QTextTable *>(table->childFrames().value(0));
            if (table)
                parts.append(table);
        }
        return parts;
    };
    ASSERT_EQ(tableParts().size(), 1);
    const QList<qreal> shown = columnEdges(document, *tableParts().first());
    document.AddRest();
    const QList<QTextTable *> parts = tableParts();
    ASSERT_GE(parts.size(), GetParam().leastParts) << "the table goes on in several pieces";
    EXPECT_EQ(columnEdges(document, *parts.first()), shown) << "the first part stays as it was shown";
    int moved = 0;
    for (int i = 1; i < parts.size(); ++i) {
        const QList<qreal> before = columnEdges(document, *parts[i - 1]);
        const QList<qreal> lefts = columnEdges(document, *parts[i]);
        ASSERT_EQ(lefts.size(), before.size()) << "part " << i;
        bool same = true;
        for (int column = 0; column < lefts.size(); ++column)
            same = same && std::abs(lefts[column] - before[column]) < 0.5;
        moved += same ? 0 : 1;
    }
    EXPECT_LE(moved, GetParam().mostMoves) << "seams where the columns move, of " << parts.size() - 1;
    // A cell that goes on keeps the borders the page's style sheet gives
    // it (the engine drops them from a cell with a style attribute; the
    // empty cell that holds a split row's columns has one, for its mark).
    const qreal border = parts.first()->cellAt(0, 0).format().toTableCellFormat().leftBorder();
    for (int i = 0; i < parts.size(); ++i) {
        for (int row = 0; row < parts[i]->rows(); ++row) {
            for (int column = 0; column < parts[i]->columns(); ++column) {
                const QTextTableCell cell = parts[i]->cellAt(row, column);
                const bool held = i > 0 && row == 0 && cell.firstCursorPosition().block().text().isEmpty();
                if (cell.row() == row && cell.column() == column && cell.columnSpan() == 1 && !held
                    && cell.format().toTableCellFormat().leftBorder() != border)
                    ADD_FAILURE() << "part " << i << ", row " << row << ", column " << column;
            }
        }
    }
    EXPECT_EQ(firstBrokenWord(document), QString());
}

INSTANTIATE_TEST_SUITE_P(Tables, TableInPieces, ::testing::ValuesIn(kTables), RowName());

// An old page with no body element: its first words follow the head's end
// straight away, in one piece or in many.
TEST(HeadWithoutBody, TheFirstWordsShow)
{
    const QByteArray page = "<html><head><title>My page</title>\n</head>\nWelcome to my page\n<p>" + paragraphs(40)
                            + "<head><title>Again</title></head>Still here";
    for (const int pieceSize : {1 << 28, 100}) {
        TIpHtml document;
        document.SetPageBounds(pieceBounds(pieceSize));
        document.LoadFromBytes(page);
        document.AddRest();
        const QString text = document.toPlainText();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Welcome to my page"))) << pieceSize << ": " << text.left(40);
        EXPECT_TRUE(text.endsWith(QStringLiteral("Still here"))) << pieceSize << ": " << text.right(40);
    }
}

// The body's text colour, which the engine ignores, colours the panel's
// text; its link colour, the links, below the page's own style sheets.
TEST(BodyColours, TextAndLinksInTheBodysColours)
{
    TIpHtml document;
    document.LoadFromBytes(oldStyleIndex());
    document.AddRest();
    EXPECT_EQ(document.TextColour().name(), QStringLiteral("#ffffcc"));
    EXPECT_EQ(PageBackground(document), QStringLiteral("#ff000033"));
    bool sawLink = false;
    for (QTextBlock b = document.begin(); b.isValid() && !sawLink; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor() && !f.anchorHref().isEmpty()) {
                EXPECT_EQ(f.foreground().color().name(), QStringLiteral("#99ccff")) << b.text().toStdString();
                sawLink = true;
                break;
            }
        }
    }
    EXPECT_TRUE(sawLink);

    TIpHtmlPanel panel;
    panel.SetHtml(new TIpHtml);
    const QColor plain = panel.palette().color(QPalette::Text);
    auto *page = new TIpHtml;
    page->LoadFromBytes(oldStyleIndex());
    panel.SetHtml(page);
    EXPECT_EQ(panel.palette().color(QPalette::Text).name(), QStringLiteral("#ffffcc"));
    panel.SetHtml(new TIpHtml);
    EXPECT_EQ(panel.palette().color(QPalette::Text), plain) << "the next page has the panel's own colours";

    // The page's own style wins over the body's colours.
    TIpHtml styled;
    styled.LoadFromBytes("<html><head><style>a { color: #00ff00 }</style></head><body link=\"#ff0000\">"
                         "<p><a href=\"/x\">styled</a></body></html>");
    const QTextCharFormat link = styled.begin().begin().fragment().charFormat();
    EXPECT_EQ(link.foreground().color().name(), QStringLiteral("#00ff00"));
}

// The shaper's reading against the engine's: the page as shaped, read whole,
// has the blocks, list markers and cell columns of the page as it came.
// Runs and paragraphs the shaper splits are joined again for the compare.
QString firstReadingDifference(const QByteArray &page, const QList<BlockReading> &shaped)
{
    QTextDocument engine;
    engine.setHtml(AsTheShaperMeansIt(DecodeHtml(page)));
    const QList<BlockReading> expected = ReadBlocks(engine, ReadingDetail::Structure);
    qsizetype g = 0;
    for (qsizetype e = 0; e < expected.size(); ++e, ++g) {
        if (g >= shaped.size())
            return QStringLiteral("the shaped page ends at block %1 of %2").arg(g).arg(expected.size());
        BlockReading got = shaped[g];
        // A paragraph split where it grew long.
        while (got.text != expected[e].text && expected[e].text.startsWith(got.text) && g + 1 < shaped.size()
               && !got.text.isEmpty())
            got.text += shaped[++g].text;
        if (got.text != expected[e].text || got.list != expected[e].list || got.cell != expected[e].cell) {
            qsizetype at = 0;
            while (at < got.text.size() && at < expected[e].text.size() && got.text[at] == expected[e].text[at])
                ++at;
            return QStringLiteral("block %1 (engine's %2), from character %3:\n  shaped %4\n  engine %5")
                       .arg(g)
                       .arg(e)
                       .arg(at)
                       .arg(DescribeBlock(got), DescribeBlock(expected[e]))
                   + QStringLiteral("\n  shaped text from there [%1]\n  engine text from there [%2]")
                         .arg(got.text.mid(std::max<qsizetype>(0, at - 20), 60),
                              expected[e].text.mid(std::max<qsizetype>(0, at - 20), 60));
        }
    }
    if (g != shaped.size())
        return QStringLiteral("%1 shaped blocks, the engine has %2").arg(shaped.size()).arg(expected.size());
    return {};
}

QString firstReadingDifference(const QByteArray &page)
{
    return firstReadingDifference(page, grow(page, wholeBounds(), ReadingDetail::Structure).blocks);
}

class AsTheEngineReads : public ::testing::TestWithParam<PageCase>
{};

TEST_P(AsTheEngineReads, SameBlocksListsAndColumns)
{
    EXPECT_EQ(firstReadingDifference(GetParam().page()), QString());
}

INSTANTIATE_TEST_SUITE_P(Pages, AsTheEngineReads, ::testing::ValuesIn(kPages), RowName());

// Sloppy markup, as hand-written pages have it: every word the engine shows
// when it reads the page as it came, the panel shows too, in one piece and
// in many. The expected words are the engine's own.
struct SloppyCase
{
    const char *what;
    const char *page;
    // Words the engine hides and the panel shows, in the order they come.
    const char *alsoShown = "";
};

const SloppyCase kSloppy[] = {
    {"cells_without_a_row",
     "<h1>Title</h1><p>Before</p><table><td>A</td><td>B</td></table><p>After one</p><p>After two</p>"
     "<ul><li>item</ul>"},
    {"row_without_a_table", "<p>Before<tr><td>A<td>B</tr><p>After"},
    {"text_between_rows", "<table><tr><td>A</td></tr>B</table><p>C"},
    {"link_before_the_rows", "<table><a href=\"x\">words</a><tr><td>z</td></tr></table>"},
    {"inline_before_the_rows_in_a_div", "<div><table><a>foo</a> <tr><td>bar</td></tr></table></div>"},
    {"table_in_an_italic_closed_inside", "a<i>b<table>c<b>d</i>e</b>f"},
    {"blocks_in_a_table_outside_cells", "<table><i>a<b>b<div>c<a>d</i>e</b>f"},
    {"unknown_element_in_a_cell", "<table><td><svg></svg>abc<td>"},
    {"style_sheet_in_a_row", "<table><tr><style>x</style>abc"},
    {"select_in_a_table", "<table><select><option>3</select></table>"},
    {"colgroup_with_text", "<table><colgroup> foo</colgroup></table>"},
    {"rows_then_paragraphs", "<table border=1><tr><td>one<tr><td>two</table><p>three<p>four"},
    {"paragraph_between_rows", "<table><tr><td>one</td></tr><p>between</p><tr><td>two</td></tr></table>after"},
    {"unclosed_style_sheet",
     "<html><head><style>p{color:red}</head><body><p>Hello world</p><p>Second paragraph</p></body></html>"},
    {"unclosed_script", "<div><script>var a = 1;</div><p>shown</p><p>also shown</p>"},
    {"null_reference", "<p>before &#0; after</p><p>next</p>", "after"},

    {"font_never_closed", "<font face=x><table><tr><td>cell<font size=2>small</table>after the table"},
};

class Sloppy : public ::testing::TestWithParam<SloppyCase>
{};

// Every word the engine shows of `page` as it came, and the words
// `alsoShown`, the panel shows: at once, and in pieces of 48 and of 1.
void expectEveryWordShown(const QByteArray &page, const QString &alsoShown = {})
{
    QTextDocument engine;
    engine.setHtml(AsTheShaperMeansIt(DecodeHtml(page)));
    const QStringList expected = ShownWords(engine);
    ASSERT_FALSE(expected.isEmpty()) << "the engine shows something";
    for (const int pieceSize : {1 << 28, 48, 1}) {
        TIpHtml document;
        document.SetPageBounds(pieceBounds(pieceSize));
        document.LoadFromBytes(page);
        document.AddRest();
        const QStringList shown = ShownWords(document);
        EXPECT_EQ(MissingWords(shown, expected + alsoShown.split(u' ', Qt::SkipEmptyParts)).join(u' '), QString())
            << "pieces of " << pieceSize << ": shows [" << shown.join(u' ').left(300).toStdString() << "], the engine ["
            << expected.join(u' ').left(300).toStdString() << "]";
    }
}

TEST_P(Sloppy, EveryWordTheEngineShowsShows)
{
    expectEveryWordShown(GetParam().page, QString::fromLatin1(GetParam().alsoShown));
}

// A script closed past the depth the reading follows ends there, as in
// the engine: the words after it show.
TEST(Sloppy, AScriptClosedPastTheReadingsDepthEnds)
{
    expectEveryWordShown(QByteArray("<b>").repeated(4095) + "<script><i></script>words after it</b>and after");
}

INSTANTIATE_TEST_SUITE_P(Shapes, Sloppy, ::testing::ValuesIn(kSloppy), RowName());

// Debian's manuals, where the machine has them, both ways.
struct ManualRow
{
    const char *what;
    const char *path;
};

const ManualRow kManualRows[] = {
    {"bash_reference", "/usr/share/doc/bash-doc/bashref.html"},
    {"sqlite_c_interface", "/usr/share/doc/sqlite3/capi3ref.html"},
    {"sqlite_select", "/usr/share/doc/sqlite3/lang_select.html"},
    {"nodejs_all", "/usr/share/doc/nodejs/api/all.html"},
    {"nettle", "/usr/share/doc/nettle-dev/nettle.html"},
};

class Manuals : public ::testing::TestWithParam<ManualRow>
{
protected:
    QByteArray manual()
    {
        const QByteArray page = ReadManual(GetParam().path);
        if (page.isEmpty())
            return {};
        // The sanitized build reads the smaller ones.
        if (kSanitized && page.size() > (qsizetype(1) << 20))
            return {};
        return page;
    }
};

// Grown whole once, and read against the engine's reading and against
// pieces: small ones for many seams, and the panel's own size; the 8 MiB
// manual at two sizes. A sanitized build, there for memory errors, reads
// pieces of one size.
TEST_P(Manuals, ReadAsTheEngineReadsThemAndInPiecesAsWhole)
{
    const QByteArray page = manual();
    if (page.isEmpty())
        GTEST_SKIP() << GetParam().path << " is not here (or too large for a sanitized build)";
    const Grown whole = grow(page, wholeBounds(), ReadingDetail::Everything);
    EXPECT_EQ(firstReadingDifference(page, whole.blocks), QString());
    if (kSanitized)
        expectSameInPieces(page, whole, {500});
    else if (page.size() > (qsizetype(2) << 20))
        expectSameInPieces(page, whole, {2000, TPageBounds().PieceSize});
    else
        expectSameInPieces(page, whole, {500, 2000, 4000, TPageBounds().PieceSize});
}

INSTANTIATE_TEST_SUITE_P(Debian, Manuals, ::testing::ValuesIn(kManualRows), RowName());

} // namespace
