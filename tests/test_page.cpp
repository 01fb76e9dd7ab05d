// A page's markup cut down to what the text engine handles in bounded time
// and memory: each bound on a small page with a small bound, and the cut.
#include "platform/page/Page.h"

#include "support/print.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

namespace {

// A zero-width space: it shows nothing, but lets a line break where it stands. The shaper puts one
// between the runs of a long word, so the expected strings below name it rather than hold a
// character nobody could see in the source.
const QString zw(QChar(0x200B));
// Four of these under a run bound of three must give the break after the third. Counted in code
// units, the bound would fall in the middle of the second character and tear its surrogate pair
// apart.
const QString pair = QString::fromUtf8("\xF0\x9F\x95\x90"); // one character, two code units
// What a page cut short ends with: a paragraph of its own, after the end tags of what was open.
// Built from PageCutNotice(), so the rows hold whatever its wording.
const QString notice = QStringLiteral("<p>") + PageCutNotice() + QStringLiteral("</p>");

// Starts from the default bounds and lets the callback tighten the ones under test, so a small
// sample page meets those and the rest keep their usual values. The parameter is a plain function
// pointer, which takes a lambda without captures: each number has to stand in the lambda's body.
TPageBounds with(void (*change)(TPageBounds &))
{
    TPageBounds bounds;
    change(bounds);
    return bounds;
}

// One page and what the shaper must make of it. The rows fill this by position, so the order of
// the fields is part of every table below; `{}` for the bounds means the default ones.
struct ShapeCase
{
    const char *what;
    QString html;
    TPageBounds bounds;
    // Compared character for character, so it holds the page in the shaper's own writing: values
    // in double quotes, implied end tags written out, loose '<' and '&' as references.
    // `<ul><li>a<li>b<li>c</ul>` is expected with its three `</li>`.
    QString expected;
    // True where the page ends early and carries the notice. Elements, images or tables left out
    // by their own bounds do not count as a cut, so those rows leave this at false; it comes last
    // so that they can omit it.
    bool cut = false;
};

// Holds no state. The suites below share this one fixture and its single test body, and are told
// apart by the first argument of their instantiation, which therefore has to differ from one to
// the next.
class Shapes : public ::testing::TestWithParam<ShapeCase>
{};

// Both checks are EXPECT, so a row with the wrong markup still reports whether the cut flag was
// wrong too.
TEST_P(Shapes, Row)
{
    const ShapeCase &c = GetParam();
    const TShapedPage page = ShapePage(c.html, c.bounds);
    EXPECT_EQ(page.Html, c.expected) << c.what;
    EXPECT_EQ(page.Cut, c.cut) << c.what;
}

// Room for two open elements: in `<div><span><b>x` the `b` would be the third, so its tags go and
// `x` stays in the span. An element closed by the next one gives its place back, which is why
// three `li` in a `ul` all fit, and `br`, `img` and `hr` take no place.
const TPageBounds depth2 = with([](TPageBounds &b) { b.MaxNesting = 2; });
// With room for one element, what follows a closed element shows whether the depth came back to
// zero. In `<div title="a>b"><b>x</b></div><i>y</i>` the `b` is left out inside the div, while the
// `i` after it is written.
const TPageBounds depth1 = with([](TPageBounds &b) { b.MaxNesting = 1; });
// A break goes between a full run and a further character, not after every third one: `abcdefg
// hij` becomes abc, def and g with breaks between them, while `hij`, begun afresh after the space
// and ended by the end of the text, gets none.
const TPageBounds run3 = with([](TPageBounds &b) { b.MaxRun = 3; });

// Nesting, and the other bounds on structure: tables, lists, images, floats and spans. Past a
// bound an element loses its tags or the one property that counts, not its text. With two floats
// allowed, the left image and the right table use them up; the next image loses `align`, the
// paragraph loses `Float: left` but keeps its colour, and `align=middle`, which is no float,
// stays. For spans the last attribute counts: `colspan="&#53;00"` followed by `colspan=7` is read
// as 7 and written as 4 under a bound of 4.
INSTANTIATE_TEST_SUITE_P(
    Nesting, Shapes,
    ::testing::Values(
        ShapeCase{"a plain page is written as it was",
                  QStringLiteral("<html><body><p>Hello <b>there</b></p></body></html>"),
                  {},
                  QStringLiteral("<html><body><p>Hello <b>there</b></p></body></html>")},
        ShapeCase{"deeper elements left out, their text kept", QStringLiteral("<div><span><b>x</b></span></div>"),
                  depth2, QStringLiteral("<div><span>x</span></div>")},
        ShapeCase{"items that close each other do not add up", QStringLiteral("<ul><li>a<li>b<li>c</ul>"), depth2,
                  QStringLiteral("<ul><li>a</li><li>b</li><li>c</li></ul>")},
        // The engine nests a paragraph in an item in a paragraph ...
        ShapeCase{"paragraphs and items that alternate nest", QStringLiteral("<p>a<li>b<p>c<li>d"), depth2,
                  QStringLiteral("<p>a<li>bc</li><li>d</li></p>")},
        ShapeCase{"an end tag closes what is open inside its element", QStringLiteral("<div><b>a</div><i>b</i>"),
                  depth2, QStringLiteral("<div><b>a</b></div><i>b</i>")},
        ShapeCase{"an end tag reaches out of a table, as the engine's does",
                  QStringLiteral("<div><table><tr><td>a</div>b</table>"),
                  {},
                  QStringLiteral("<div><table><tr><td>a</td></tr></table></div>b")},
        ShapeCase{"an end tag that closes nothing is passed over", QStringLiteral("<b>a</i>b</b>"), depth2,
                  QStringLiteral("<b>ab</b>")},
        ShapeCase{"empty elements do not count", QStringLiteral("<div><br><img src=a><hr/><b>x</b></div>"), depth2,
                  QStringLiteral("<div><br><img src=\"a\"><hr><b>x</b></div>")},
        ShapeCase{"comments and the doctype are left out, with the spaces after them",
                  QStringLiteral("<!DOCTYPE html><!-- <b> -->  <div>x</div>"), depth1, QStringLiteral("<div>x</div>")},
        ShapeCase{
            "a tag without its end is left out", QStringLiteral("<div>a <b"), {}, QStringLiteral("<div>a </div>")},
        ShapeCase{"stray end tags are left out", QStringLiteral("</div></div><div>x</div>"), depth1,
                  QStringLiteral("<div>x</div>")},
        ShapeCase{"a quoted '>' does not end the tag", QStringLiteral("<div title=\"a>b\"><b>x</b></div><i>y</i>"),
                  depth1, QStringLiteral("<div title=\"a&gt;b\">x</div><i>y</i>")},
        ShapeCase{"a quote that opens no value is part of it", QStringLiteral("<a title=it's>x</a><b>y</b>"), depth1,
                  QStringLiteral("<a title=\"it's\">x</a><b>y</b>")},
        ShapeCase{"tables stop at the table nesting cut, their rows and cells with them",
                  QStringLiteral("<table><tr><td><table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>"
                                 "</td></tr></table>"),
                  with([](TPageBounds &b) { b.MaxTableNesting = 2; }),
                  QStringLiteral("<table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>")},
        ShapeCase{"a table in a caption is left out with its rows and cells, its text stays",
                  QStringLiteral("<table><tr><td>a</td></tr><caption><table><tr><td>b</td></tr></table>c"
                                 "</caption><tr><td>d</td></tr></table>"),
                  {},
                  QStringLiteral("<table><tr><td>a</td></tr><caption>bc</caption><tr><td>d</td></tr></table>")},
        ShapeCase{"a style sheet where it cannot be written is left out, its text with it",
                  QStringLiteral("<table><tbody><style>p { color: red }</style><tr><td>a</td></tr></table>"),
                  {},
                  QStringLiteral("<table><tbody><tr><td>a</td></tr></tbody></table>")},
        ShapeCase{"a cell or row outside a table is given the table the engine makes for it; text "
                  "in a row outside its cells goes in a cell of its own",
                  QStringLiteral("<td>a</td><tr>b<td>c"),
                  {},
                  QStringLiteral("<table><tr><td>a</td></tr><tr><td>b</td><td>c</td></tr></table>")},
        ShapeCase{"a cell in a table outside its rows gets a row; text, inline elements and blocks "
                  "between rows, a row and a cell of their own; what shows nothing is left out",
                  QStringLiteral("<table> <td>a<td>b</tr>c<i>d<p>e</i><tr><td>f</td></tr><title>t</title></table>g"),
                  {},
                  QStringLiteral("<table> <tr><td>a</td><td>b</td></tr><tr><td>c<i>d<p>e</p></i></td></tr>"
                                 "<tr><td>f</td></tr></table>g")},
        ShapeCase{"a style sheet or script never closed ends at the end tag of an element around it",
                  QStringLiteral("<div><script>if (a<b) x = '<div>'; </div> y</div><p>shown</p>"
                                 "<head><style>p { color: red }</head><p>shown too"),
                  {},
                  QStringLiteral("<div></div><p>shown</p><head><style>p { color: red }</style></head>"
                                 "<span></span><p>shown too</p>")},
        ShapeCase{"past the bound on floats, of two floating style attributes one is written without its float",
                  QStringLiteral("<img align=left><img style=\"float:left\" style=\"float:right;color:red\">"),
                  with([](TPageBounds &b) { b.MaxFloats = 1; }),
                  QStringLiteral("<img align=\"left\"><img style=\"color:red\">")},
        ShapeCase{"a table that holds nothing is bounded as any other, in a caption too",
                  QStringLiteral("<table><caption><table/>x</caption><tr><td>y</td></tr></table>"),
                  {},
                  QStringLiteral("<table><caption>x</caption><tr><td>y</td></tr></table>")},
        ShapeCase{"a line end written as a reference ends a line of preformatted text",
                  QStringLiteral("<pre>a&#10;b&#x2029;c</pre>"),
                  {},
                  QStringLiteral("<pre>a&#10;b c</pre>")},
        ShapeCase{"images past the bound are left out", QStringLiteral("a<img src=x>b<img>c<img>d"),
                  with([](TPageBounds &b) { b.MaxImages = 2; }), QStringLiteral("a<img src=\"x\">b<img>cd")},
        ShapeCase{"past the bound on floats, images and tables stay in the text",
                  QStringLiteral("<img align=left><table align=RIGHT style=\"color:red\"></table>"
                                 "<img align=right><p style=\"Float: left; color:red\">x</p><img align=left>"
                                 "<img align=middle>"),
                  with([](TPageBounds &b) { b.MaxFloats = 2; }),
                  QStringLiteral("<img align=\"left\"><table align=\"RIGHT\" style=\"color:red\"></table><img>"
                                 "<p style=\" color:red\">x</p><img><img align=\"middle\">")},
        ShapeCase{"a cell spans at most the bound's columns and rows",
                  QStringLiteral("<table><tr><td colspan=500 rowspan=\"3\">a<td rowspan=20480 colspan=2>b</table>"),
                  with([](TPageBounds &b) { b.MaxSpan = 4; }),
                  QStringLiteral("<table><tr><td colspan=\"4\" rowspan=\"3\">a</td><td rowspan=\"4\" "
                                 "colspan=\"2\">b</td></tr></table>")},
        ShapeCase{
            "a cell's last span counts, once; a span that is not a plain number is left out",
            QStringLiteral("<table><tr><td colspan=\"&#53;00\" rowspan=x colspan=7>a<td colspan=\"&#53;\">b</table>"),
            with([](TPageBounds &b) { b.MaxSpan = 4; }),
            QStringLiteral("<table><tr><td colspan=\"4\">a</td><td>b</td></tr></table>")},
        ShapeCase{"lists stop at the list nesting cut, their items stay",
                  QStringLiteral("<ul><li>a<ol><li>b</ol></ul>"), with([](TPageBounds &b) { b.MaxListNesting = 1; }),
                  QStringLiteral("<ul><li>a</li><li>b</li></ul>")},
        ShapeCase{
            "scripts are left out", QStringLiteral("<script>var a = \"<b>\";</script>x"), {}, QStringLiteral("x")}),
    RowName());

// The engine's own reading of markup, which the shaper writes out in full:
// what each row's page is to the engine, written so that it cannot be read
// otherwise.
INSTANTIATE_TEST_SUITE_P(
    EngineReading, Shapes,
    ::testing::Values(
        ShapeCase{"a paragraph closes the inline elements of the one before",
                  QStringLiteral("<p><font face=\"Arial\" size=\"2\">a<p><font size=3>b"),
                  {},
                  QStringLiteral("<p><font face=\"Arial\" size=\"2\">a</font></p><p><font size=\"3\">b</font></p>")},
        ShapeCase{"spaces after '<' begin a tag all the same",
                  QStringLiteral("< table>< tr>< td>x< table>< tr>< td>y"),
                  {},
                  QStringLiteral("<table><tr><td>x<table><tr><td>y</td></tr></table></td></tr></table>")},
        ShapeCase{"an attribute without a name ends the attributes, and the tag runs to the next '>'",
                  QStringLiteral("<a =x<table><tr><td>q</table>>z"),
                  {},
                  QStringLiteral("<a><table><tr><td>q</td></tr></table>&gt;z</a>")},
        ShapeCase{"a stray cell goes to the row it belongs in",
                  QStringLiteral("<table><tr><td>a<table><td>b</table>c"),
                  {},
                  QStringLiteral("<table><tr><td>a<table></table></td><td>b</td></tr></table>c")},
        ShapeCase{"a definition outside a list goes to the top",
                  QStringLiteral("<p>x<dd>y"),
                  {},
                  QStringLiteral("<p>x</p><dd>y</dd>")},
        ShapeCase{"links and meta elements are left out",
                  QStringLiteral("<link rel=stylesheet href=a.css><meta name=\"qrichtext\" content=\"1\"><p>x"),
                  {},
                  QStringLiteral("<p>x</p>")},
        ShapeCase{
            "attribute values are quoted anew; names and ids are left out, and what follows a '<'",
            QStringLiteral("<a title='it\\'s &amp;' href=\"a&quot;b&amp;c&#60;d\" \"quoted\"=1 name=n id=i "
                           "x<y=2 bare>l</a>"),
            {},
            QStringLiteral("<a title=\"it\\'s &amp;amp;\" href=\"a&quot;b&amp;c&#60;d\" quoted=\"1\" x=\"1\">l</a>")},
        ShapeCase{"a key alone has the value the engine gives it",
                  QStringLiteral("<td nowrap>x"),
                  {},
                  QStringLiteral("<table><tr><td nowrap=\"1\">x</td></tr></table>")},
        ShapeCase{"a '/' at the end makes an element that holds nothing",
                  QStringLiteral("<b/>x<p/>y<br/>z"),
                  {},
                  QStringLiteral("<b></b>x<p></p>y<br>z")},
        ShapeCase{"references stay where the engine reads them, other ampersands are text",
                  QStringLiteral("a &amp; b &bogus; c & d &#x3c; e &lt"),
                  {},
                  QStringLiteral("a &amp; b &bogus; c &amp; d &#x3c; e &amp;lt")},
        ShapeCase{"no '<' or '>' of the page's reaches the engine as markup",
                  QStringLiteral("<img src=\"a.png\" alt=\"<b>\">1 < 2 <3"),
                  {},
                  QStringLiteral("<img src=\"a.png\" alt=\"&lt;b&gt;\">1 &lt; 2 &lt;3")},
        ShapeCase{"text right after a head that ends with a tag or spaces shows (the engine would hide it); "
                  "nothing but a title and style sheets is written in a head",
                  QStringLiteral("<html><head><title>T</title>\n</head>Welcome<p>x</p><head></head>a<style>p{}"
                                 "</style>b<head><br></head>c<head><title>T</title>&nbsp;&#32;</head><main>d"
                                 "<p>e<head><td><p>f</head>g"),
                  {},
                  QStringLiteral("<html><head><title>T</title>\n</head><span></span>Welcome<p>x</p><head></head>a"
                                 "<style>p{}</style>b<head></head>c<head><title>T</title>&nbsp;&#32;</head>"
                                 "<span></span><main>d<p>e<head></head></p><p>fg</p></main></html>")},
        ShapeCase{"elements without a plain name are left out, their text stays",
                  QStringLiteral("<x\"y>a</x\"y><my-tag>b</my-tag>"),
                  {},
                  QStringLiteral("a<my-tag>b</my-tag>")}),
    RowName());

// Runs are counted in the characters a reader sees, not in those of the markup. `a&b` is three
// although the ampersand is written as `&amp;`, and a reference such as `&#x263A;` is one. Text in
// tags, comments and style sheets does not count. The same bound shortens a row of spaces, six to
// three. MaxBlock then limits a whole paragraph: with 4, `aaa bbb ccc` is split after each space,
// and the margins between the parts are set to 0 so that they still look like one paragraph.
INSTANTIATE_TEST_SUITE_P(
    LongRuns, Shapes,
    ::testing::Values(
        ShapeCase{"a break opportunity after each run", QStringLiteral("abcdefg hij"), run3,
                  QStringLiteral("abc") + zw + QStringLiteral("def") + zw + QStringLiteral("g hij")},
        ShapeCase{"markup ends a run", QStringLiteral("abc<b>def</b>"), run3, QStringLiteral("abc<b>def</b>")},
        ShapeCase{"elements left out end no run: the engine reads their text as one",
                  QStringLiteral("<table><tr><td>ab<td>cd<tr><td>ef</table>"), with([](TPageBounds &b) {
                      // Both bounds are needed here. With no table allowed, the table, its rows
                      // and its cells are left out, and `ab`, `cd` and `ef` meet as `abcdef`. The
                      // break must then come after `abc`, inside what was the second cell;
                      // counting anew at each dropped tag would find no run longer than two.
                      b.MaxRun = 3;
                      b.MaxTables = 0;
                  }),
                  QStringLiteral("abc") + zw + QStringLiteral("def")},
        ShapeCase{"tag text is not broken", QStringLiteral("<a href=\"xxxxxxxx\">ab</a>"), run3,
                  QStringLiteral("<a href=\"xxxxxxxx\">ab</a>")},
        ShapeCase{"character references count as one", QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"), run3,
                  QStringLiteral("&nbsp;&nbsp;&nbsp;") + zw + QStringLiteral("&nbsp;")},
        ShapeCase{"numeric references too", QStringLiteral("&#160;&#x263A;ab"), run3,
                  QStringLiteral("&#160;&#x263A;a") + zw + QStringLiteral("b")},
        ShapeCase{"a lone ampersand is one character", QStringLiteral("a&b c"), run3, QStringLiteral("a&amp;b c")},
        ShapeCase{"paragraph and line separators are spaces, written or referred to",
                  QStringLiteral("a&#8233;b\u2029c&#x2028;d\u2028e"),
                  {},
                  QStringLiteral("a b c d e")},
        ShapeCase{"references to control characters show nothing, but to spaces",
                  QStringLiteral("a&#0;b&#x7;c&#10;d&#9;e"),
                  {},
                  QStringLiteral("abc&#10;d&#9;e")},
        ShapeCase{"surrogate pairs are one character", pair + pair + pair + pair, run3, pair + pair + pair + zw + pair},
        ShapeCase{"style sheets are not text", QStringLiteral("<style>p{color:red;margin:0}</style>abcd"), run3,
                  QStringLiteral("<style>p{color:red;margin:0}</style>abc") + zw + QStringLiteral("d")},
        ShapeCase{"comments are not text", QStringLiteral("<!-- aaaaaaaa -->ab"), run3, QStringLiteral("ab")},
        ShapeCase{"a '<' that opens no tag is text", QStringLiteral("a<4b"), run3,
                  QStringLiteral("a&lt;4") + zw + QStringLiteral("b")},
        ShapeCase{"a long run of spaces is cut short", QStringLiteral("a      b"), run3, QStringLiteral("a   b")},
        ShapeCase{"a long paragraph is split after a space, its block ended and begun again",
                  QStringLiteral("<p class=x>aaa bbb ccc"), with([](TPageBounds &b) { b.MaxBlock = 4; }),
                  QStringLiteral("<p class=\"x\" style=\"margin-bottom:0\">aaa </p><p class=\"x\" "
                                 "style=\"margin-top:0;margin-bottom:0\">bbb </p><p class=\"x\" "
                                 "style=\"margin-top:0\">ccc</p>")},
        ShapeCase{"a paragraph without spaces is split at a run's end", QStringLiteral("abcdefghijk"),
                  with([](TPageBounds &b) {
                      // Six is two full runs of three, so the paragraph fills up exactly where a
                      // run ends. After `def` the split takes the place of the zero-width space.
                      // The text stands in no block that could be ended and begun again, so an
                      // empty `div` parts the two paragraphs, and `ghi` starts a new count.
                      b.MaxRun = 3;
                      b.MaxBlock = 6;
                  }),
                  QStringLiteral("abc") + zw + QStringLiteral("def<div></div>ghi") + zw + QStringLiteral("jk")}),
    RowName());

// The work is the number of rules times the number of elements, each element counted once more for
// every ancestor. `p{} em{}` before two paragraphs is kept at 6 and dropped at 5, which adds up
// when the style element counts too: two rules times three. In the row with nested divs, one rule
// meets 1 for the style element, then 1, 2 and 3 for the two divs and the paragraph, 7 in all and
// past the bound of 6. A dropped sheet leaves its empty element behind.
INSTANTIATE_TEST_SUITE_P(
    StyleSheets, Shapes,
    ::testing::Values(
        ShapeCase{"kept while rules times elements is within the bound",
                  QStringLiteral("<style>p{} em{}</style><p>a<p>b"), with([](TPageBounds &b) { b.MaxStyleWork = 6; }),
                  QStringLiteral("<style>p{} em{}</style><p>a</p><p>b</p>")},
        ShapeCase{"left out above it, the markup around stays", QStringLiteral("<style>p{} em{}</style><p>a<p>b"),
                  with([](TPageBounds &b) { b.MaxStyleWork = 5; }), QStringLiteral("<style></style><p>a</p><p>b</p>")},
        ShapeCase{"each element counts once more for each ancestor", QStringLiteral("<style>p{}</style><div><div><p>a"),
                  with([](TPageBounds &b) { b.MaxStyleWork = 6; }),
                  QStringLiteral("<style></style><div><div><p>a</p></div></div>")},
        // The engine reads nothing in a comment, in a style sheet too.
        ShapeCase{"rules in a comment are left out and do not count",
                  QStringLiteral("<style><!-- p{} em{} --></style><p>a"),
                  with([](TPageBounds &b) { b.MaxStyleWork = 1; }), QStringLiteral("<style></style><p>a</p>")},
        ShapeCase{"a style attribute is no style sheet", QStringLiteral("<p style=\"color:red\">{}{}{}</p>"),
                  with([](TPageBounds &b) { b.MaxStyleWork = 0; }),
                  QStringLiteral("<p style=\"color:red\">{}{}{}</p>")},
        ShapeCase{"a '>' in a style sheet is written as a reference, which the engine decodes",
                  QStringLiteral("<style>p > b { color: red }</style>x"),
                  {},
                  QStringLiteral("<style>p &gt; b { color: red }</style>x")},
        // The engine would build it, hidden, and try every rule on it.
        ShapeCase{"markup inside a style element is left out", QStringLiteral("<style>p{}<b><i>x</i></b></style><p>y"),
                  depth2, QStringLiteral("<style>p{}x</style><p>y</p>")},
        ShapeCase{"a style element left open hides the rest, without its markup",
                  QStringLiteral("<p>a<style>p{}<ul><li>b<ul><li>c"),
                  {},
                  QStringLiteral("<p>a<style>p{}bc</style></p>")}),
    RowName());

// The bounds that end the page instead of leaving parts out. What is open is closed from the
// inside out, the notice follows, and the rest of the page is lost, as `<p>more</p>` is in the
// first row. A bound may be reached without a cut: three characters pass a bound of three. In the
// row of preformatted text the `pre` counts 1 and two line ends bring that to 5; the third would
// make 7, past the 6 allowed, so the text stops after `3`. The row with too many tables is here
// for contrast: it drops tags and is not cut.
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
                  with([](TPageBounds &b) { b.MaxTables = 1; }), QStringLiteral("<table><tr><td>a</td></tr></table>b")},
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
    // In page order, and each complete by itself: whatever a piece opens it also closes, since it
    // is parsed without its neighbours.
    QStringList pieces;
};

class Pieces : public ::testing::TestWithParam<PieceCase>
{};

// Comparing whole lists checks where the seams fall as well as what is written at them; a seam in
// the wrong place shows as a different number of pieces or as text on the wrong side.
TEST_P(Pieces, Row)
{
    const PieceCase &c = GetParam();
    const TShapedPage page = ShapePage(c.html, c.bounds);
    EXPECT_EQ(page.Pieces, c.pieces) << c.what;
    // Dividing a page must not be taken for cutting it: the pieces together still reach the end of
    // the page, and no notice is due.
    EXPECT_FALSE(page.Cut) << c.what;
}

// Sizes of a few characters put a seam into a page of one line. The size is a mark to pass, not a
// limit: a piece ends at the next place where it may, so ten letters in one paragraph stay
// together at size 4. Text is not the whole cost either, as cells and the line ends of
// preformatted text add their own. The second number limits the style sheets repeated in later
// pieces: `p{}`, three characters, is not repeated at 2.
TPageBounds pieceOf(int size, int carriedStyle = TPageBounds().MaxCarriedStyle)
{
    TPageBounds bounds;
    bounds.PieceSize = size;
    bounds.MaxCarriedStyle = carriedStyle;
    return bounds;
}

// The attribute that marks an item as going on with the numbered list of the piece before. Qt's
// rich text keeps `-qt-user-state` as the user state of the text block, so the mark outlives the
// parsing without being shown. It begins with a space because the rows append it straight to
// `<li`. In the rows below it stands on the first item of a continued `ol`; a `ul` has no numbers
// to carry on and goes without.
const QString kMark = QStringLiteral(" style=\"-qt-user-state:") + QString::number(kContinuedListItem) + u'"';

// A list or table closed at a seam has its bottom margin set to 0 and its continuation the top
// one, so a middle piece has both; otherwise a gap would show at the seam. A row divided between
// its cells must keep its columns: after `<td colspan=2>ab`, the next piece starts with an empty
// cell of span 2 marked with kHeldColumns, then `cd`; the one after it holds 3, which is 2 plus
// the column of `cd`, before `ef`.
INSTANTIATE_TEST_SUITE_P(
    Breaks, Pieces,
    ::testing::Values(
        PieceCase{"before a block, once the piece is full",
                  QStringLiteral("<p>abcd<p>efgh<p>ij"),
                  pieceOf(4),
                  {QStringLiteral("<p>abcd</p>"), QStringLiteral("<p>efgh</p>"), QStringLiteral("<p>ij</p>")}},
        PieceCase{"what is open is closed and opened again, without its margins at the seam",
                  QStringLiteral("<div class=a><b>abcd</b><p>ef</div>"),
                  pieceOf(4),
                  {QStringLiteral("<div class=\"a\"><b>abcd</b></div>"),
                   QStringLiteral("<div class=\"a\" style=\"margin-top:0\"><p>ef</p></div>")}},
        PieceCase{"what begins with nothing in it yet begins the next piece",
                  QStringLiteral("<p>abcd</p><div><div><p>ef"),
                  pieceOf(4),
                  {QStringLiteral("<p>abcd</p>"), QStringLiteral("<div><div><p>ef</p></div></div>")}},
        PieceCase{
            "a numbered list goes on, its items marked to be joined",
            QStringLiteral("<ol><li>ab<li>cd<li>ef</ol>"),
            pieceOf(3),
            {QStringLiteral("<ol style=\"margin-bottom:0\"><li>ab</li></ol>"),
             QStringLiteral("<ol style=\"margin-top:0;margin-bottom:0\"><li") + kMark + QStringLiteral(">cd</li></ol>"),
             QStringLiteral("<ol style=\"margin-top:0\"><li") + kMark + QStringLiteral(">ef</li></ol>")}},
        PieceCase{"a long list goes on in the next piece",
                  QStringLiteral("<UL class=x><li>a<li>b<li>c</UL>"),
                  with([](TPageBounds &b) { b.MaxListItems = 2; }),
                  {QStringLiteral("<ul class=\"x\" style=\"margin-bottom:0\"><li>a</li><li>b</li></ul>"),
                   QStringLiteral("<ul class=\"x\" style=\"margin-top:0\"><li>c</li></ul>")}},
        PieceCase{
            "past the joined length a numbered list goes on unmarked",
            QStringLiteral("<ol><li>a<li>b<li>c</ol>"),
            with([](TPageBounds &b) {
                // One item to a piece gives three lists, and a joined length of two lets the
                // second be joined to the first. The third item would make the joined list longer
                // than that, so it comes without the mark.
                b.MaxListItems = 1;
                b.MaxJoinedListItems = 2;
            }),
            {QStringLiteral("<ol style=\"margin-bottom:0\"><li>a</li></ol>"),
             QStringLiteral("<ol style=\"margin-top:0;margin-bottom:0\"><li") + kMark + QStringLiteral(">b</li></ol>"),
             QStringLiteral("<ol style=\"margin-top:0\"><li>c</li></ol>")}},
        PieceCase{"an item that goes on goes on as a block of its list",
                  QStringLiteral("<ul><li><p>abcdefghij<p>kl</ul>"),
                  pieceOf(4),
                  {QStringLiteral("<ul style=\"margin-bottom:0\"><li><p>abcdefghij</p></li></ul>"),
                   QStringLiteral("<ul style=\"margin-top:0\"><div style=\"margin-top:0\"><p>kl</p></div></ul>")}},
        // Past the nesting bound the paragraph is left out, so the new item
        // follows the one that went on, which it closes.
        PieceCase{"the next item closes an item that went on as a block, as it closes the item",
                  QStringLiteral("<ul><li><div>abcdefghij</div>kl<p>m<li>op</ul>"),
                  with([](TPageBounds &b) {
                      // A nesting of two is used up by the `ul` and the `li`, so the `div` and the
                      // `p` both lose their tags and their letters run together in one item, well
                      // past the six of the piece. The continuation of that item is then an empty
                      // block, followed by the new item beside it and not inside it.
                      b.PieceSize = 6;
                      b.MaxNesting = 2;
                  }),
                  {QStringLiteral("<ul style=\"margin-bottom:0\"><li>abcdefghijklm</li></ul>"),
                   QStringLiteral("<ul style=\"margin-top:0\"><div style=\"margin-top:0\"></div><li>op</li></ul>")}},
        PieceCase{
            "a table goes on from its row, what it holds counting twice and more for a cell",
            QStringLiteral("<table border=1><tr><td>ab<td>cd<tr><td>ef</table>"),
            pieceOf(40),
            {QStringLiteral("<table border=\"1\" style=\"margin-bottom:0\"><tr><td>ab</td><td>cd</td></tr></table>"),
             QStringLiteral("<table border=\"1\" style=\"margin-top:0\"><tr><td>ef</td><td></td></tr></table>")}},
        PieceCase{"a row past the bounds alone goes on in its columns",
                  QStringLiteral("<table><tr><td colspan=2>ab<td>cd<td>ef</table>"),
                  pieceOf(6),
                  {QStringLiteral("<table style=\"margin-bottom:0\"><tr><td colspan=\"2\">ab</td></tr></table>"),
                   QStringLiteral("<table style=\"margin-top:0;margin-bottom:0\"><tr><td colspan=\"2\" "
                                  "style=\"-qt-user-state:")
                       + QString::number(kHeldColumns) + QStringLiteral("\"></td><td>cd</td></tr></table>"),
                   QStringLiteral("<table style=\"margin-top:0\"><tr><td colspan=\"3\" style=\"-qt-user-state:")
                       + QString::number(kHeldColumns) + QStringLiteral("\"></td><td>ef</td></tr></table>")}},
        // The engine drops a line end after <pre> and one before </pre>.
        PieceCase{"preformatted text at a line end, which the next piece begins",
                  QStringLiteral("<pre>ab\n\ncd\r\nef\n</pre>"),
                  pieceOf(kLineCost),
                  {QStringLiteral("<pre style=\"margin-bottom:0\">ab\n</pre>"),
                   QStringLiteral("<pre style=\"margin-top:0;margin-bottom:0\">\n\ncd\n</pre>"),
                   QStringLiteral("<pre style=\"margin-top:0\">\nef\n</pre>")}},
        PieceCase{"a long paragraph where it is split",
                  QStringLiteral("aaa bbb ccc"),
                  with([](TPageBounds &b) {
                      // With both bounds at 4, `aaa ` with its space fills the paragraph and the
                      // piece together. The seam itself parts the paragraphs, so there is neither
                      // an empty `div` nor a margin to adjust, unlike the rows that split a
                      // paragraph within one piece.
                      b.MaxBlock = 4;
                      b.PieceSize = 4;
                  }),
                  {QStringLiteral("aaa "), QStringLiteral("bbb "), QStringLiteral("ccc")}},
        PieceCase{"each piece is given the page's style sheets and body",
                  QStringLiteral("<style>p{}</style><body text=red style=\"color:blue\"><p>ab<p>cd"),
                  pieceOf(2),
                  {QStringLiteral("<style>p{}</style><body text=\"red\" style=\"color:blue\"><p>ab</p></body>"),
                   QStringLiteral("<style>p{}</style><body text=\"red\" style=\"color:blue\" style=\"margin-top:0\">"
                                  "<p>cd</p></body>")}},
        PieceCase{
            "elements opened again that began before a style sheet come before it in the next piece, "
            "as the sheet applies only to what follows it",
            QStringLiteral("<p>a<table><tr><td>b<style>p{color:red}</style></td></tr><tr><td>c</td></tr></table>"),
            pieceOf(1),
            {QStringLiteral("<p>a</p>"),
             QStringLiteral("<p style=\"margin-top:0\"><table style=\"margin-bottom:0\"><tr><td>b<style>"
                            "p{color:red}</style></td></tr></table></p>"),
             QStringLiteral("<p style=\"margin-top:0\"><table style=\"margin-top:0\"><style>p{color:red}"
                            "</style><tr><td>c</td></tr></table></p>")}},
        PieceCase{"longer style sheets go to the first piece alone",
                  QStringLiteral("<style>p{}</style><p>ab<p>cd"),
                  pieceOf(2, 2),
                  {QStringLiteral("<style>p{}</style><p>ab</p>"), QStringLiteral("<p>cd</p>")}},
        PieceCase{"no piece ends inside a style sheet or a script",
                  QStringLiteral("<p>ab<style><b>x</b></style><script><b>y</b></script><p>cd"),
                  pieceOf(1),
                  {QStringLiteral("<p>ab<style>x</style></p>"), QStringLiteral("<style>x</style><p>cd</p>")}},
        PieceCase{"a paragraph in a style sheet or script goes beside the paragraph around it, as the engine "
                  "puts it, and ends the style sheet or script, also from inside a block there",
                  QStringLiteral("<p>ab<style><p>x</style><script><li><p>y</script><p>cd"),
                  pieceOf(1),
                  {QStringLiteral("<p>ab<style></style></p>"), QStringLiteral("<p>x</p>"), QStringLiteral("<p>y</p>"),
                   QStringLiteral("<p>cd</p>")}}),
    RowName());

// Each piece says how many tables it begins by going on with, one in the
// other: the panel lines those up with their parts before.
TEST(Pieces, SayHowManyTablesGoOnInThem)
{
    // A plain TEST in spite of the fixture's name: it takes no parameter, and the rows above run
    // under the name Breaks/Pieces, so the two do not collide. The page has a table in the second
    // row of another, then a paragraph. The first piece goes on with nothing; later ones count 1
    // while the outer table alone was open at the seam and 2 once the inner one was too. The
    // paragraph after both tables brings the count back to 0.
    TPageShaper shaper(QStringLiteral("<table><tr><td>ab<tr><td><table><tr><td>cd<tr><td>ef</table></table><p>gh"),
                       pieceOf(2));
    QList<int> goingOn;
    QStringList pieces;
    while (!shaper.AtEnd()) {
        pieces << shaper.NextPiece();
        // Asked after NextPiece(), as the answer is about the piece just taken. Adding both inside
        // the same turn keeps the counts in step with the pieces printed when the check fails.
        goingOn << shaper.TablesGoingOn();
    }
    EXPECT_EQ(goingOn, (QList<int>{0, 1, 1, 1, 2, 2, 0})) << pieces.join(u'\n').toStdString();
}

// Elements left out beyond the nesting cut cost nothing further: a hundred
// thousand of them leave a page of bounded depth with its text.
TEST(Nesting, ThousandsOfNestedTagsBecomeAPageOfBoundedDepth)
{
    // The divs are never closed, so the shaper also has to supply the end tags for those it keeps,
    // and the text lies below the full depth of the page.
    const QString html = QStringLiteral("<div>").repeated(100000) + QStringLiteral("deep text");
    const TShapedPage page = ShapePage(html);
    // Equality, not an upper limit: leaving elements out too early fails as well as keeping too
    // many. The number is read from the default bounds, so the test follows a change of the
    // default.
    EXPECT_EQ(page.Html.count(QStringLiteral("<div>")), TPageBounds().MaxNesting);
    EXPECT_TRUE(page.Html.contains(QStringLiteral("deep text")));
    // Depth alone does not end a page. The divs past the bound go one by one and the reading
    // carries on to the text behind them, so no notice is added.
    EXPECT_FALSE(page.Cut);
}

} // namespace
