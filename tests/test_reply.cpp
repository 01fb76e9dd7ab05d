// Collecting a reply: the tag search, the size limit, line handling of the
// buffer, the header strip and the page's character set.
#include "Controls.h"
#include "Streams.h"
#include "Html.h"
#include "TextDecoding.h"
#include "web/reply.h"

#include <gtest/gtest.h>

namespace {

QList<QByteArray> linesOf(const TStrings &strings)
{
    QList<QByteArray> lines;
    for (int i = 0; i < strings.Count(); ++i)
        lines << strings[i];
    return lines;
}

TEST(ReplyScan, FindsTheTagWhereverTheChunksSplitIt)
{
    const QByteArray reply = "HTTP/1.0 200 OK\r\n\r\n<html><body>x</body></HtMl>\r\n";
    // Every way of cutting the reply into two and into three chunks.
    for (qsizetype a = 0; a <= reply.size(); ++a) {
        for (qsizetype b = a; b <= reply.size(); b += 3) {
            TReplyScan scan;
            bool drop = false;
            scan.Admit(QByteArrayView(reply).first(a), &drop);
            scan.Admit(QByteArrayView(reply).sliced(a, b - a), &drop);
            scan.Admit(QByteArrayView(reply).sliced(b), &drop);
            ASSERT_TRUE(scan.TagSeen()) << "cut at " << a << " and " << b;
        }
    }
}

TEST(ReplyScan, NeedsTheWholeTag)
{
    const char *misses[] = {"</html", "<html>", "</ html>", "</htm l>", "</htmlx"};
    for (const char *text : misses) {
        TReplyScan scan;
        bool drop = false;
        scan.Admit(text, &drop);
        EXPECT_FALSE(scan.TagSeen()) << text;
    }
    TReplyScan scan;
    bool drop = false;
    scan.Admit("</htm", &drop);
    scan.Admit("", &drop);
    scan.Admit("l>", &drop);
    EXPECT_TRUE(scan.TagSeen()) << "an empty chunk in between changes nothing";
    scan.Reset();
    EXPECT_FALSE(scan.TagSeen());
}

TEST(ReplyScan, KeepsWhatFollowsTheTagUpToTheLimit)
{
    TReplyScan scan;
    bool drop = false;
    EXPECT_EQ(scan.Admit("<html>x</html> and on", &drop).size(), 21);
    EXPECT_EQ(scan.Admit("more and more", &drop).size(), 13) << "the reply goes on until it is handed off";
    EXPECT_FALSE(drop);
    EXPECT_EQ(scan.Kept(), 34);
}

TEST(ReplyScan, KeepsAtMostTheLimitAndSaysSoOnce)
{
    TReplyScan scan;
    const QByteArray chunk(3 * 1024 * 1024, 'a');
    bool drop = false;
    qsizetype kept = 0;
    int drops = 0;
    for (int i = 0; i < 4; ++i) {
        kept += scan.Admit(chunk, &drop).size();
        drops += drop;
    }
    EXPECT_EQ(kept, TReplyScan::Limit);
    EXPECT_EQ(drops, 1);
    EXPECT_FALSE(scan.TagSeen());
    EXPECT_EQ(scan.Admit("</ht", &drop).size(), 0);
    EXPECT_EQ(scan.Admit("ml>", &drop).size(), 0);
    EXPECT_TRUE(scan.TagSeen()) << "a tag beyond the limit still completes the page";
}

// A body is what follows the first empty line, line ends counted as the
// buffer counts them.
TEST(ReplyScan, NoticesWhenTheBodyBegins)
{
    const struct
    {
        const char *what;
        std::vector<QByteArray> chunks;
        bool body;
    } cases[] = {
        {"ordinary reply", {"HTTP/1.0 200 OK\r\nServer: x\r\n\r\nHi"}, true},
        {"header only", {"HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\n"}, false},
        {"header and blank lines", {"HTTP/1.0 200 OK\r\n\r\n\r\n\n"}, false},
        {"nothing", {""}, false},
        {"no empty line", {"HTTP/1.0 200 OK\r\nServer: x\r\n<html>"}, false},
        {"LF only", {"HTTP/1.0 200 OK\nServer: x\n\nHi"}, true},
        {"CR only", {"HTTP/1.0 200 OK\rServer: x\r\rHi"}, true},
        {"LF CR is one line end", {"HTTP/1.0 200 OK\n\rServer: x\n\rHi"}, false},
        {"empty line split over chunks", {"HTTP/1.0 200 OK\r", "\n\r", "\n", "x"}, true},
        {"CR LF split after the header", {"HTTP/1.0 200 OK\r\n\r", "\n"}, false},
        {"empty first line", {"\r\n<p>"}, true},
    };
    for (const auto &c : cases) {
        TReplyScan scan;
        TStrings lines;
        bool drop = false;
        for (const auto &chunk : c.chunks)
            lines.AppendStream(scan.Admit(chunk, &drop));
        EXPECT_EQ(scan.BodySeen(), c.body) << c.what;
        // The same as the buffer's view: an empty line with a line of text after it.
        bool empty = false;
        bool textAfter = false;
        for (int i = 0; i < lines.Count(); ++i) {
            textAfter = textAfter || (empty && !lines[i].isEmpty());
            empty = empty || lines[i].isEmpty();
        }
        EXPECT_EQ(textAfter, c.body) << c.what;
    }
}

TEST(StreamedLines, ChunksContinueTheLastLine)
{
    const struct
    {
        std::vector<QByteArray> chunks;
        QList<QByteArray> lines;
    } cases[] = {
        {{"ab", "cd"}, {"abcd"}},
        {{"ab\r", "\ncd"}, {"ab", "cd"}},
        {{"ab\r\n", "cd"}, {"ab", "cd"}},
        {{"ab\r\n\r\n", "cd"}, {"ab", "", "cd"}},
        {{"ab\r", "\r\n", "cd"}, {"ab", "", "cd"}},
        {{"a\nb\rc\r\nd"}, {"a", "b", "c", "d"}},
        {{"\r\n", "x"}, {"", "x"}},
        {{"ab", "", "\r\n"}, {"ab"}},
        {{"a\n\rb"}, {"a", "b"}},
        {{"a\n", "\rb"}, {"a", "b"}},
        {{"a\n\n\rb"}, {"a", "", "b"}},
        {{"\n", "\n", "\r", "\r"}, {"", "", ""}},
    };
    for (const auto &c : cases) {
        TStrings strings;
        for (const auto &chunk : c.chunks)
            strings.AppendStream(chunk);
        EXPECT_EQ(linesOf(strings), c.lines) << c.chunks.front().toStdString();
    }
}

TEST(StreamedLines, HoldTheirBytesAndReadInAnyOrder)
{
    TStrings strings;
    strings.Add("zero");
    strings.AppendStream("one\r\n\r\nthr");
    strings.AppendStream("ee\nfour");
    strings.Add("five\r\nsix");
    EXPECT_EQ(strings.Count(), 7);
    EXPECT_EQ(strings.Size(), 30) << "each line's bytes and one byte for its end";
    EXPECT_EQ(strings[5], QByteArray("five"));
    EXPECT_EQ(strings[1], QByteArray("one"));
    EXPECT_EQ(strings[3], QByteArray("three"));
    strings.Delete(0);
    strings.Delete(2);
    EXPECT_EQ(linesOf(strings), (QList<QByteArray>{"one", "", "four", "five", "six"}));
    strings.AppendStream("\r\nseven");
    EXPECT_EQ(strings.Text(), QByteArray("one\r\n\r\nfour\r\nfive\r\nsix\r\n\r\nseven\r\n"))
        << "an added line is closed: streamed text starts after it";
    while (strings.Count() > 0)
        strings.Delete(0);
    EXPECT_EQ(strings.Size(), 0);
    strings.AppendStream("x");
    EXPECT_EQ(linesOf(strings), (QList<QByteArray>{"x"}));
}

TEST(StreamedLines, TextJoinsLinesWithCrLf)
{
    TStrings strings;
    strings.AppendStream("HTTP/1.0 200 OK\r\n\r\n<html>");
    EXPECT_EQ(strings.Text(), QByteArray("HTTP/1.0 200 OK\r\n\r\n<html>\r\n"));
    TMemoryStream stream;
    strings.SaveToStream(stream);
    stream.Seek(0, TMemoryStream::soBeginning);
    EXPECT_EQ(stream.ReadToEnd(), strings.Text());
}

TEST(MemoAppend, StartsANewLineAndSplitsAtEveryLineEnd)
{
    TMemo memo;
    memo.Append("one");
    memo.Append("two\r\nthree");
    memo.Append("four\n\rfive");
    memo.Append("six\r\n");
    EXPECT_EQ(linesOf(memo.Lines()), (QList<QByteArray>{"one", "two", "three", "four", "five", "six", ""}));
}

TEST(MemoAppend, AShownMemoShowsItsLines)
{
    TMemo memo;
    memo.Append("hidden");
    EXPECT_EQ(memo.Editor(), nullptr) << "a hidden memo makes no editor";
    memo.show();
    ASSERT_NE(memo.Editor(), nullptr);
    memo.Append("shown");
    EXPECT_EQ(memo.Editor()->toPlainText(), QStringLiteral("hidden\nshown\n"));
    memo.Clear();
    EXPECT_EQ(memo.Editor()->toPlainText(), QString());
}

TEST(HeaderStrip, RemovesLinesUpToTheEmptyOne)
{
    const struct
    {
        const char *what;
        QList<QByteArray> before;
        QList<QByteArray> after;
    } cases[] = {
        {"ordinary header", {"HTTP/1.0 200 OK", "Server: x", "", "<html>", "</html>"}, {"", "<html>", "</html>"}},
        {"lines above the reply", {"Memo1", "HTTP/1.0 200 OK", "", "<html>"}, {"", "<html>"}},
        {"no empty line", {"HTTP/1.0 200 OK", "Server: x", "<html></html>"}, {"<html></html>"}},
        {"first line empty", {"", "HTTP/1.0 200 OK", "<html>"}, {"", "HTTP/1.0 200 OK", "<html>"}},
        {"single line", {"<html></html>"}, {"<html></html>"}},
        {"nothing at all", {}, {}},
    };
    for (const auto &c : cases) {
        TStrings strings;
        for (const auto &line : c.before)
            strings.Add(line);
        StripReplyHeader(strings);
        EXPECT_EQ(linesOf(strings), c.after) << c.what;
    }
}

TEST(PageRequest, IsTheTwoLinesAndAnEmptyOne)
{
    const QByteArray request = PageRequest("GET /pdaindex.php HTTP/1.0", "Host: example.org");
    EXPECT_EQ(request, QByteArray("GET /pdaindex.php HTTP/1.0\r\nHost: example.org\r\n\r\n"));
    EXPECT_EQ(request.size(), 38 + 11);
}

TEST(Charset, DeclaredFirstThenUtf8ThenWindows1252)
{
    const struct
    {
        const char *what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"valid UTF-8, undeclared", "<p>caf\xc3\xa9</p>", QStringLiteral("<p>caf\u00e9</p>")},
        {"not UTF-8, undeclared", "<p>caf\xe9 \x80</p>", QStringLiteral("<p>caf\u00e9 \u20ac</p>")},
        {"declared Windows-1252", "<meta charset=\"windows-1252\"><p>\xc3\xa9</p>",
         QStringLiteral("<meta charset=\"windows-1252\"><p>\u00c3\u00a9</p>")},
        {"declared Latin-1 reads as Windows-1252",
         "<meta http-equiv=Content-Type content='text/html; charset=ISO-8859-1'>\x93",
         QStringLiteral("<meta http-equiv=Content-Type content='text/html; charset=ISO-8859-1'>\u201c")},
        {"declared UTF-8", "<META CHARSET=utf-8>\xe2\x82\xac", QStringLiteral("<META CHARSET=utf-8>\u20ac")},
        {"unknown declaration falls back", "<meta charset=x-unknown>\xc3\xa9",
         QStringLiteral("<meta charset=x-unknown>\u00e9")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeHtml(c.bytes), c.text) << c.what;
}

} // namespace

namespace {

TEST(Nesting, DeepTagsAreLeftOutAndTheirTextKept)
{
    const struct
    {
        const char *what;
        const char *html;
        int depth;
        const char *expected;
    } cases[] = {
        {"shallow page unchanged", "<html><body><div><b>x</b></div></body></html>", 2,
         "<html><body><div><b>x</b></div></body></html>"},
        {"third level dropped", "<div><span><b>x</b></span></div>", 2, "<div><span>x</span></div>"},
        {"unclosed list items do not count", "<ul><li>a<li>b<li>c</ul>", 1, "<ul><li>a<li>b<li>c</ul>"},
        {"empty elements do not count", "<div><br><img src=a><hr/><b>x</b></div>", 2,
         "<div><br><img src=a><hr/><b>x</b></div>"},
        {"comments and doctype pass", "<!DOCTYPE html><!-- c --><div>x</div>", 1,
         "<!DOCTYPE html><!-- c --><div>x</div>"},
        {"unterminated tag kept as text", "<div>a <b", 1, "<div>a <b"},
        {"stray closing tags", "</div></div><div>x</div>", 1, "</div></div><div>x</div>"},
        {"tables stop at eight levels",
         "<table><table><table><table><table><table><table><table><table><table>x</table></table></table>"
         "</table></table></table></table></table></table></table>",
         100,
         "<table><table><table><table><table><table><table><table>x</table></table></table></table></table>"
         "</table></table></table>"},
        {"rows and cells of a dropped table go with it",
         "<table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>", 100,
         "<table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LimitNesting(QString::fromUtf8(c.html), c.depth), QString::fromUtf8(c.expected)) << c.what;
}

TEST(Nesting, ThousandsOfNestedTagsBecomeAPageOfBoundedDepth)
{
    QString html;
    for (int i = 0; i < 100000; ++i)
        html += QStringLiteral("<div>");
    html += QStringLiteral("deep text");
    const QString limited = LimitNesting(html, TIpHtml::MaxNesting);
    EXPECT_EQ(limited.count(QStringLiteral("<div>")), TIpHtml::MaxNesting);
    EXPECT_TRUE(limited.endsWith(QStringLiteral("deep text")));
}

} // namespace

namespace {

TEST(LongRuns, GetABreakOpportunityOutsideTags)
{
    const QString zw(QChar(0x200B));
    EXPECT_EQ(BreakLongRuns(QStringLiteral("abcdefg hij"), 3),
              QStringLiteral("abc") + zw + QStringLiteral("def") + zw + QStringLiteral("g hij"));
    EXPECT_EQ(BreakLongRuns(QStringLiteral("<a href=\"xxxxxxxx\">ab</a>"), 3),
              QStringLiteral("<a href=\"xxxxxxxx\">ab</a>"))
        << "tags and short words untouched";
    EXPECT_EQ(BreakLongRuns(QStringLiteral("abc<b>def</b>"), 3), QStringLiteral("abc<b>def</b>")) << "a tag ends a run";
}

// Style sheets stay unless applying them (every rule tried on every element)
// would take seconds.
TEST(StyleSheets, AreDroppedWhenRulesTimesElementsIsTooMuch)
{
    const QString sheet = QStringLiteral("<style>p{color:red} em{color:blue}</style>");
    const QString few = sheet + QStringLiteral("<p>a</p><p>b</p>");
    EXPECT_EQ(LimitStyleSheets(few, 100), few) << "2 rules x 3 elements";
    QString many = sheet;
    for (int i = 0; i < 60; ++i)
        many += QStringLiteral("<p>x</p>");
    const QString limited = LimitStyleSheets(many, 100);
    EXPECT_FALSE(limited.contains(QStringLiteral("color:red"))) << "2 rules x 61 elements";
    EXPECT_TRUE(limited.startsWith(QStringLiteral("<style></style><p>x</p>"))) << "the markup around stays";
    EXPECT_EQ(limited.count(QStringLiteral("<p>x</p>")), 60);
    const QString attribute = QStringLiteral("<p style=\"color:red\">{}{}{}</p>");
    EXPECT_EQ(LimitStyleSheets(attribute, 0), attribute) << "a style attribute is no style sheet";
}

// Only visible text is broken; what the break would spoil stays whole.
TEST(LongRuns, LeaveMarkupReferencesAndCharactersWhole)
{
    const QString zw(QChar(0x200B));
    const QString pair = QString::fromUtf8("\xF0\x9F\x95\x90"); // one character, two code units
    const struct
    {
        const char *what;
        QString html;
        QString expected;
    } cases[] = {
        {"character references count as one", QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"),
         QStringLiteral("&nbsp;&nbsp;&nbsp;") + zw + QStringLiteral("&nbsp;")},
        {"numeric references too", QStringLiteral("&#160;&#x263A;ab"),
         QStringLiteral("&#160;&#x263A;a") + zw + QStringLiteral("b")},
        {"a lone ampersand is one character", QStringLiteral("a&b c"), QStringLiteral("a&b c")},
        {"surrogate pairs are one character", pair + pair + pair + pair, pair + pair + pair + zw + pair},
        {"a quoted '>' stays in its tag", QStringLiteral("<a title=\"x>yyyyy\">ab</a>"),
         QStringLiteral("<a title=\"x>yyyyy\">ab</a>")},
        {"style sheets are not text", QStringLiteral("<style>p{color:red;margin:0}</style>abcd"),
         QStringLiteral("<style>p{color:red;margin:0}</style>abc") + zw + QStringLiteral("d")},
        {"scripts are not text", QStringLiteral("<SCRIPT>var aaaaaa=1;</SCRIPT>x"),
         QStringLiteral("<SCRIPT>var aaaaaa=1;</SCRIPT>x")},
        {"comments are not text", QStringLiteral("<!-- aaaaaaaa -->ab"), QStringLiteral("<!-- aaaaaaaa -->ab")},
        {"a '<' that opens no tag is text", QStringLiteral("a<4b"), QStringLiteral("a<4") + zw + QStringLiteral("b")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BreakLongRuns(c.html, 3), c.expected) << c.what;
}

} // namespace
