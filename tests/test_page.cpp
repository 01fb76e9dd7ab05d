// A page's markup cut down to what the text engine handles in bounded time
// and memory: each bound on a small page with a small bound, and the cut.
#include "platform/Page.h"

#include "support/print.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

namespace {

const QString zw(QChar(0x200B));
const QString pair = QString::fromUtf8("\xF0\x9F\x95\x90"); // one character, two code units
const QString notice = QStringLiteral("<p>") + PageCutNotice() + QStringLiteral("</p>");

TPageBounds with(void (*change)(TPageBounds &))
{
    TPageBounds bounds;
    change(bounds);
    return bounds;
}

struct ShapeCase
{
    const char *what;
    QString html;
    TPageBounds bounds;
    QString expected;
    bool cut = false;
};

class Shapes : public ::testing::TestWithParam<ShapeCase>
{};

TEST_P(Shapes, Row)
{
    const ShapeCase &c = GetParam();
    const TShapedPage page = ShapePage(c.html, c.bounds);
    EXPECT_EQ(page.Html, c.expected) << c.what;
    EXPECT_EQ(page.Cut, c.cut) << c.what;
}

const TPageBounds depth2 = with([](TPageBounds &b) { b.MaxNesting = 2; });
const TPageBounds depth1 = with([](TPageBounds &b) { b.MaxNesting = 1; });
const TPageBounds run3 = with([](TPageBounds &b) { b.MaxRun = 3; });

INSTANTIATE_TEST_SUITE_P(
    Nesting, Shapes,
    ::testing::Values(
        ShapeCase{"a plain page unchanged",
                  QStringLiteral("<html><body><p>Hello <b>there</b></p></body></html>"),
                  {},
                  QStringLiteral("<html><body><p>Hello <b>there</b></p></body></html>")},
        ShapeCase{"deeper elements left out, their text kept", QStringLiteral("<div><span><b>x</b></span></div>"),
                  depth2, QStringLiteral("<div><span>x</span></div>")},
        ShapeCase{"items that close each other do not add up", QStringLiteral("<ul><li>a<li>b<li>c</ul>"), depth2,
                  QStringLiteral("<ul><li>a<li>b<li>c</ul>")},
        // The engine nests a paragraph in an item in a paragraph ...
        ShapeCase{"paragraphs and items that alternate nest", QStringLiteral("<p>a<li>b<p>c<li>d"), depth2,
                  QStringLiteral("<p>a<li>bcd")},
        ShapeCase{"an end tag closes what is open inside its element", QStringLiteral("<div><b>a</div><i>b</i>"),
                  depth2, QStringLiteral("<div><b>a</div><i>b</i>")},
        ShapeCase{"an end tag does not reach out of a table", QStringLiteral("<div><table><tr><td>a</div>b</table>"),
                  depth2, QStringLiteral("<div><table><tr><td>a</div>b</table>")},
        ShapeCase{"an end tag that closes nothing is passed over", QStringLiteral("<b>a</i>b</b>"), depth2,
                  QStringLiteral("<b>a</i>b</b>")},
        ShapeCase{"empty elements do not count", QStringLiteral("<div><br><img src=a><hr/><b>x</b></div>"), depth2,
                  QStringLiteral("<div><br><img src=a><hr/><b>x</b></div>")},
        ShapeCase{"comments and the doctype pass", QStringLiteral("<!DOCTYPE html><!-- <b> --><div>x</div>"), depth1,
                  QStringLiteral("<!DOCTYPE html><!-- <b> --><div>x</div>")},
        ShapeCase{"a tag without its end is left out", QStringLiteral("<div>a <b"), {}, QStringLiteral("<div>a ")},
        ShapeCase{"stray end tags pass", QStringLiteral("</div></div><div>x</div>"), depth1,
                  QStringLiteral("</div></div><div>x</div>")},
        ShapeCase{"a quoted '>' does not end the tag", QStringLiteral("<div title=\"a>b\"><b>x</b></div><i>y</i>"),
                  depth1, QStringLiteral("<div title=\"a>b\">x</div><i>y</i>")},
        ShapeCase{"a quote that opens no value is part of it", QStringLiteral("<a title=it's>x</a><b>y</b>"), depth1,
                  QStringLiteral("<a title=it's>x</a><b>y</b>")},
        ShapeCase{"tables stop at the table nesting cut, their rows and cells with them",
                  QStringLiteral("<table><tr><td><table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>"
                                 "</td></tr></table>"),
                  with([](TPageBounds &b) { b.MaxTableNesting = 2; }),
                  QStringLiteral("<table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>")},
        ShapeCase{
            "rows and cells outside a table are left out", QStringLiteral("<td>a</td><tr>b"), {}, QStringLiteral("ab")},
        ShapeCase{"lists stop at the list nesting cut, their items stay",
                  QStringLiteral("<ul><li>a<ol><li>b</ol></ul>"), with([](TPageBounds &b) { b.MaxListNesting = 1; }),
                  QStringLiteral("<ul><li>a<li>b</li></ul>")},
        ShapeCase{"a long numbered list goes on as a new one", QStringLiteral("<ol><li>a<li>b<li>c</ol>"),
                  with([](TPageBounds &b) { b.MaxListItems = 2; }),
                  QStringLiteral("<ol><li>a<li>b</ol><ol start=\"3\"><li>c</ol>")},
        ShapeCase{"a long list goes on as a new one", QStringLiteral("<UL class=x><li>a<li>b<li>c</UL>"),
                  with([](TPageBounds &b) { b.MaxListItems = 2; }),
                  QStringLiteral("<UL class=x><li>a<li>b</ul><ul><li>c</UL>")},
        ShapeCase{"scripts are left out",
                  QStringLiteral("<script>var a = \"<b>\";</script>x"),
                  {},
                  QStringLiteral("<script></script>x")}),
    RowName());

INSTANTIATE_TEST_SUITE_P(
    LongRuns, Shapes,
    ::testing::Values(
        ShapeCase{"a break opportunity after each run", QStringLiteral("abcdefg hij"), run3,
                  QStringLiteral("abc") + zw + QStringLiteral("def") + zw + QStringLiteral("g hij")},
        ShapeCase{"markup ends a run", QStringLiteral("abc<b>def</b>"), run3, QStringLiteral("abc<b>def</b>")},
        ShapeCase{"tag text is not broken", QStringLiteral("<a href=\"xxxxxxxx\">ab</a>"), run3,
                  QStringLiteral("<a href=\"xxxxxxxx\">ab</a>")},
        ShapeCase{"character references count as one", QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"), run3,
                  QStringLiteral("&nbsp;&nbsp;&nbsp;") + zw + QStringLiteral("&nbsp;")},
        ShapeCase{"numeric references too", QStringLiteral("&#160;&#x263A;ab"), run3,
                  QStringLiteral("&#160;&#x263A;a") + zw + QStringLiteral("b")},
        ShapeCase{"a lone ampersand is one character", QStringLiteral("a&b c"), run3, QStringLiteral("a&b c")},
        ShapeCase{"surrogate pairs are one character", pair + pair + pair + pair, run3, pair + pair + pair + zw + pair},
        ShapeCase{"style sheets are not text", QStringLiteral("<style>p{color:red;margin:0}</style>abcd"), run3,
                  QStringLiteral("<style>p{color:red;margin:0}</style>abc") + zw + QStringLiteral("d")},
        ShapeCase{"comments are not text", QStringLiteral("<!-- aaaaaaaa -->ab"), run3,
                  QStringLiteral("<!-- aaaaaaaa -->ab")},
        ShapeCase{"a '<' that opens no tag is text", QStringLiteral("a<4b"), run3,
                  QStringLiteral("a<4") + zw + QStringLiteral("b")},
        ShapeCase{"a long run of spaces is cut short", QStringLiteral("a      b"), run3, QStringLiteral("a   b")},
        ShapeCase{"a long paragraph is split after a space", QStringLiteral("aaa bbb ccc"),
                  with([](TPageBounds &b) { b.MaxBlock = 4; }), QStringLiteral("aaa <div></div>bbb <div></div>ccc")},
        ShapeCase{"a paragraph without spaces is split at a run's end", QStringLiteral("abcdefghijk"),
                  with([](TPageBounds &b) {
                      b.MaxRun = 3;
                      b.MaxBlock = 6;
                  }),
                  QStringLiteral("abc") + zw + QStringLiteral("def<div></div>ghi") + zw + QStringLiteral("jk")}),
    RowName());

INSTANTIATE_TEST_SUITE_P(
    StyleSheets, Shapes,
    ::testing::Values(
        ShapeCase{"kept while rules times elements is within the bound",
                  QStringLiteral("<style>p{} em{}</style><p>a<p>b"), with([](TPageBounds &b) { b.MaxStyleWork = 6; }),
                  QStringLiteral("<style>p{} em{}</style><p>a<p>b")},
        ShapeCase{"left out above it, the markup around stays", QStringLiteral("<style>p{} em{}</style><p>a<p>b"),
                  with([](TPageBounds &b) { b.MaxStyleWork = 5; }), QStringLiteral("<style></style><p>a<p>b")},
        ShapeCase{"each element counts once more for each ancestor", QStringLiteral("<style>p{}</style><div><div><p>a"),
                  with([](TPageBounds &b) { b.MaxStyleWork = 6; }), QStringLiteral("<style></style><div><div><p>a")},
        ShapeCase{"rules in a comment count, and stay with their sheet",
                  QStringLiteral("<style><!-- p{} em{} --></style><p>a"),
                  with([](TPageBounds &b) { b.MaxStyleWork = 3; }), QStringLiteral("<style></style><p>a")},
        ShapeCase{"a style attribute is no style sheet", QStringLiteral("<p style=\"color:red\">{}{}{}</p>"),
                  with([](TPageBounds &b) { b.MaxStyleWork = 0; }),
                  QStringLiteral("<p style=\"color:red\">{}{}{}</p>")},
        // The engine would build it, hidden, and try every rule on it.
        ShapeCase{"markup inside a style element is left out", QStringLiteral("<style>p{}<b><i>x</i></b></style><p>y"),
                  depth2, QStringLiteral("<style>p{}x</style><p>y")},
        ShapeCase{"a style element left open hides the rest, without its markup",
                  QStringLiteral("<p>a<style>p{}<ul><li>b<ul><li>c"),
                  {},
                  QStringLiteral("<p>a<style>p{}bc")}),
    RowName());

INSTANTIATE_TEST_SUITE_P(
    Cuts, Shapes,
    ::testing::Values(
        ShapeCase{
            "at the characters' bound, what is open is closed", QStringLiteral("<div><b>abcdef</b></div><p>more</p>"),
            with([](TPageBounds &b) { b.MaxCharacters = 3; }), QStringLiteral("<div><b>abc</b></div>") + notice, true},
        ShapeCase{"at the elements' bound", QStringLiteral("a<br>b<br>c<br>d<br>e"),
                  with([](TPageBounds &b) { b.MaxElements = 3; }), QStringLiteral("a<br>b<br>c<br>d") + notice, true},
        ShapeCase{"lines of preformatted text count as two elements", QStringLiteral("<pre>1\n2\n3\n4\n5</pre>"),
                  with([](TPageBounds &b) { b.MaxElements = 6; }), QStringLiteral("<pre>1\n2\n3</pre>") + notice, true},
        ShapeCase{"tables beyond their number are left out, their text stays",
                  QStringLiteral("<table><tr><td>a</table><table><tr><td>b</table>"),
                  with([](TPageBounds &b) { b.MaxTables = 1; }), QStringLiteral("<table><tr><td>a</table>b")},
        ShapeCase{"a page within every bound is whole", QStringLiteral("<p>abc</p>"),
                  with([](TPageBounds &b) { b.MaxCharacters = 3; }), QStringLiteral("<p>abc</p>")}),
    RowName());

// Where a page is cut into pieces, each of which the engine parses on its
// own: what is open is closed at the end of a piece and opened again at the
// start of the next, a numbered list goes on with its number, a table from
// the row and cell it was in.
struct PieceCase
{
    const char *what;
    QString html;
    TPageBounds bounds;
    QStringList pieces;
};

class Pieces : public ::testing::TestWithParam<PieceCase>
{};

TEST_P(Pieces, Row)
{
    const PieceCase &c = GetParam();
    const TShapedPage page = ShapePage(c.html, c.bounds);
    EXPECT_EQ(page.Pieces, c.pieces) << c.what;
    EXPECT_FALSE(page.Cut) << c.what;
}

TPageBounds pieceOf(int size, int carriedStyle = TPageBounds().MaxCarriedStyle)
{
    TPageBounds bounds;
    bounds.PieceSize = size;
    bounds.MaxCarriedStyle = carriedStyle;
    return bounds;
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, Pieces,
    ::testing::Values(
        PieceCase{"before a block, once the piece is full",
                  QStringLiteral("<p>abcd<p>efgh<p>ij"),
                  pieceOf(4),
                  {QStringLiteral("<p>abcd"), QStringLiteral("<p>efgh"), QStringLiteral("<p>ij")}},
        PieceCase{"what is open is closed and opened again",
                  QStringLiteral("<div class=a><b>abcd</b><p>ef</div>"),
                  pieceOf(4),
                  {QStringLiteral("<div class=a><b>abcd</b></div>"), QStringLiteral("<div class=a><p>ef</div>")}},
        PieceCase{"a numbered list goes on with its number",
                  QStringLiteral("<ol><li>ab<li>cd<li>ef</ol>"),
                  pieceOf(3),
                  {QStringLiteral("<ol><li>ab</ol>"), QStringLiteral("<ol start=\"2\"><li>cd</ol>"),
                   QStringLiteral("<ol start=\"3\"><li>ef</ol>")}},
        PieceCase{"a table goes on from its row and cell, what it holds counting twice",
                  QStringLiteral("<table border=1><tr><td>ab<td>cd<tr><td>ef</table>"),
                  pieceOf(6),
                  {QStringLiteral("<table border=1><tr><td>ab</table>"),
                   QStringLiteral("<table border=1><tr><td>cd</table>"),
                   QStringLiteral("<table border=1><tr><td>ef</table>")}},
        PieceCase{"preformatted text at a line end, which the next piece begins",
                  QStringLiteral("<pre>ab\ncd\r\nef</pre>"),
                  pieceOf(kLineCost),
                  {QStringLiteral("<pre>ab</pre>"), QStringLiteral("<pre>cd</pre>"), QStringLiteral("<pre>ef</pre>")}},
        PieceCase{"a long paragraph where it is split",
                  QStringLiteral("aaa bbb ccc"),
                  with([](TPageBounds &b) {
                      b.MaxBlock = 4;
                      b.PieceSize = 4;
                  }),
                  {QStringLiteral("aaa "), QStringLiteral("bbb "), QStringLiteral("ccc")}},
        PieceCase{"each piece is given the page's style sheets",
                  QStringLiteral("<style>p{}</style><p>ab<p>cd"),
                  pieceOf(2),
                  {QStringLiteral("<style>p{}</style><p>ab"), QStringLiteral("<style>p{}</style><p>cd")}},
        PieceCase{"longer style sheets go to the first piece alone",
                  QStringLiteral("<style>p{}</style><p>ab<p>cd"),
                  pieceOf(2, 2),
                  {QStringLiteral("<style>p{}</style><p>ab"), QStringLiteral("<p>cd")}},
        PieceCase{"no piece ends inside a style sheet or a script",
                  QStringLiteral("<p>ab<style><p>x</style><script><p>y</script><p>cd"),
                  pieceOf(1),
                  {QStringLiteral("<p>ab<style>x</style><script></script>"), QStringLiteral("<style>x</style><p>cd")}}),
    RowName());

// Elements left out beyond the nesting cut cost nothing further: a hundred
// thousand of them leave a page of bounded depth with its text.
TEST(Nesting, ThousandsOfNestedTagsBecomeAPageOfBoundedDepth)
{
    const QString html = QStringLiteral("<div>").repeated(100000) + QStringLiteral("deep text");
    const TShapedPage page = ShapePage(html);
    EXPECT_EQ(page.Html.count(QStringLiteral("<div>")), TPageBounds().MaxNesting);
    EXPECT_TRUE(page.Html.endsWith(QStringLiteral("deep text")));
    EXPECT_FALSE(page.Cut);
}

} // namespace
