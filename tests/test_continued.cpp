// A table or a numbered list that goes on from one piece of a page into the
// next: the table's parts line up their columns, the list's parts join so
// that the numbers go on.
#include "platform/page/Page.h"
#include "platform/panel/ContinuedLists.h"
#include "platform/panel/ContinuedTables.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

QTextBlock blockWithText(const QTextDocument &document, const QString &text)
{
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        if (b.text() == text)
            return b;
    }
    ADD_FAILURE() << "no block " << text.toStdString();
    return {};
}

QString numberOf(const QTextDocument &document, const QString &text)
{
    const QTextBlock block = blockWithText(document, text);
    return block.textList() ? block.textList()->itemText(block) : QStringLiteral("(no list)");
}

// Marks the item as the shaper marks an item that goes on from the piece
// before.
void markGoingOn(QTextDocument &document, const QString &item)
{
    blockWithText(document, item).setUserState(kContinuedListItem);
}

TEST(ContinuedLists, AListGoingOnIsJoinedAndItsNumbersGoOn)
{
    QTextDocument page;
    page.setHtml("<ol><li>a<li>b</ol><p>between</p><ol><li>c<li>d</ol>");
    markGoingOn(page, "c");
    EXPECT_EQ(JoinContinuedLists(page, 0, 100), 1);
    EXPECT_EQ(numberOf(page, "c"), "3.");
    EXPECT_EQ(numberOf(page, "d"), "4.");
    EXPECT_EQ(blockWithText(page, "c").textList(), blockWithText(page, "a").textList());
    EXPECT_EQ(blockWithText(page, "c").userState(), -1) << "the mark is cleared";
}

// Lists that must stay apart: each keeps its own numbers.
struct KeptApart
{
    const char *what;
    const char *page;
    int mostItems;
};

TEST(ContinuedLists, ListsThatDoNotMatchStayApart)
{
    const KeptApart cases[] = {
        {"another style", "<ol><li>a<li>b</ol><ol type=\"a\"><li>c<li>d</ol>", 100},
        {"another indent", "<ol><li>a<li>b</ol><ul><li>x<ol><li>c<li>d</ol></ul>", 100},
        {"too many items together", "<ol><li>a<li>b</ol><ol><li>c<li>d</ol>", 3},
        {"no list before", "<p>a</p><ol><li>c<li>d</ol>", 100},
    };
    for (const KeptApart &c : cases) {
        SCOPED_TRACE(c.what);
        QTextDocument page;
        page.setHtml(QString::fromLatin1(c.page));
        const QString before = numberOf(page, "c");
        markGoingOn(page, "c");
        EXPECT_EQ(JoinContinuedLists(page, 0, c.mostItems), 0);
        EXPECT_EQ(numberOf(page, "c"), before);
        EXPECT_EQ(blockWithText(page, "c").userState(), -1);
    }
}

// A page may set the mark on items of its own: a call joins a bounded
// number of lists, and clears every mark all the same.
TEST(ContinuedLists, AtMostEightListsAreJoinedInOneCall)
{
    QString html;
    for (int i = 0; i < 12; ++i)
        html += QStringLiteral("<ol><li>item%1</ol>").arg(i);
    QTextDocument page;
    page.setHtml(html);
    for (int i = 1; i < 12; ++i)
        markGoingOn(page, QStringLiteral("item%1").arg(i));
    EXPECT_EQ(JoinContinuedLists(page, 0, 100), 8);
    EXPECT_EQ(numberOf(page, "item8"), "9.");
    EXPECT_EQ(numberOf(page, "item9"), "1.");
    for (QTextBlock b = page.begin(); b.isValid(); b = b.next())
        EXPECT_NE(b.userState(), kContinuedListItem) << b.text().toStdString();
}

// ------------------------------------------------------------------ tables

QTextTable *tableAt(QTextDocument &document, int index)
{
    const QList<QTextFrame *> frames = document.rootFrame()->childFrames();
    return index < frames.size() ? qobject_cast<QTextTable *>(frames[index]) : nullptr;
}

// Where the columns of the table's first row begin, as laid out.
QList<qreal> columnEdges(QTextDocument &document, QTextTable &table)
{
    QList<qreal> edges;
    for (int column = 0; column < table.columns(); ++column) {
        const QTextBlock block = table.cellAt(0, column).firstCursorPosition().block();
        edges.append(document.documentLayout()->blockBoundingRect(block).left());
    }
    return edges;
}

// The page shown at the panel's width with the first part of a table, and
// the piece with the part that goes on, added as the panel adds it.
struct TwoParts
{
    QTextDocument page;
    QTextDocument piece;

    TwoParts(const QString &first, const QString &second, bool lineUp)
    {
        page.setTextWidth(240);
        page.setHtml(first);
        (void)page.size();
        piece.setHtml(second);
        const QList<TContinuedTable> befores =
            lineUp ? LineUpContinuedTables(page, piece, 1) : QList<TContinuedTable>{};
        QTextCursor end(&page);
        end.movePosition(QTextCursor::End);
        const int mark = end.position();
        QTextCursor all(&piece);
        all.select(QTextCursor::Document);
        end.insertFragment(QTextDocumentFragment(all));
        (void)page.size();
        if (!befores.isEmpty())
            SettleContinuedTables(page, mark, befores);
        (void)page.size();
    }
};

const QString kFirstPart = QStringLiteral("<table border=1><tr><td>a short cell</td><td>b</td><td>the third column, "
                                          "the widest of the three</td></tr></table>");
// Its words fit in the first part's columns.
const QString kSecondPart = QStringLiteral("<table border=1><tr><td>x</td><td>y</td><td>z</td></tr></table>");

TEST(ContinuedTables, ThePartThatGoesOnHasTheColumnsOfThePartBefore)
{
    // Without lining up, the parts' columns fall elsewhere: the case shows
    // what the lining up is for.
    TwoParts apart(kFirstPart, kSecondPart, false);
    ASSERT_NE(tableAt(apart.page, 1), nullptr);
    EXPECT_NE(columnEdges(apart.page, *tableAt(apart.page, 0)), columnEdges(apart.page, *tableAt(apart.page, 1)));

    TwoParts linedUp(kFirstPart, kSecondPart, true);
    QTextTable *before = tableAt(linedUp.page, 0);
    QTextTable *after = tableAt(linedUp.page, 1);
    ASSERT_NE(after, nullptr);
    const QList<qreal> shown = columnEdges(linedUp.page, *before);
    const QList<qreal> edges = columnEdges(linedUp.page, *after);
    ASSERT_EQ(edges.size(), shown.size());
    for (qsizetype c = 0; c < edges.size(); ++c)
        EXPECT_NEAR(edges[c], shown[c], 0.5) << "column " << c;
}

TEST(ContinuedTables, NothingIsLinedUpOnAPageNotShownAtAWidth)
{
    QTextDocument page;
    page.setHtml(kFirstPart);
    QTextDocument piece;
    piece.setHtml(kSecondPart);
    const QList<QTextLength> own = tableAt(piece, 0)->format().columnWidthConstraints();
    EXPECT_TRUE(LineUpContinuedTables(page, piece, 1).isEmpty());
    EXPECT_EQ(tableAt(piece, 0)->format().columnWidthConstraints(), own);
}

TEST(ContinuedTables, OnlyTheTablesThatGoOnAreLinedUp)
{
    QTextDocument page;
    page.setTextWidth(240);
    page.setHtml(kFirstPart);
    (void)page.size();
    QTextDocument piece;
    piece.setHtml(kSecondPart);
    const QList<QTextLength> own = tableAt(piece, 0)->format().columnWidthConstraints();
    EXPECT_TRUE(LineUpContinuedTables(page, piece, 0).isEmpty());
    EXPECT_EQ(tableAt(piece, 0)->format().columnWidthConstraints(), own);
    const QList<TContinuedTable> one = LineUpContinuedTables(page, piece, 1);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].part, tableAt(page, 0));
    EXPECT_TRUE(one[0].measured);
    // The widths the first part has as laid out, each fixed.
    const QList<QTextLength> widths = tableAt(piece, 0)->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 3);
    for (const QTextLength &w : widths)
        EXPECT_EQ(w.type(), QTextLength::FixedLength);
    EXPECT_GT(widths[2].rawValue(), widths[1].rawValue()) << "the widest column stays the widest";
}

// A word too wide for its column as lined up would break: that part keeps
// widths of its own, and its words stay whole.
TEST(ContinuedTables, APartWhoseWordWouldBreakKeepsItsOwnWidths)
{
    TwoParts parts(QStringLiteral("<table border=1><tr><td>a</td><td>a much wider second column, with many "
                                  "words in it to fill its width</td></tr></table>"),
                   QStringLiteral("<table border=1><tr><td>Incomprehensibilities</td><td>b</td></tr></table>"), true);
    QTextTable *after = tableAt(parts.page, 1);
    ASSERT_NE(after, nullptr);
    const QTextBlock word = after->cellAt(0, 0).firstCursorPosition().block();
    ASSERT_EQ(word.text(), "Incomprehensibilities");
    EXPECT_EQ(word.layout()->lineCount(), 1) << "the word is whole";
}

} // namespace
