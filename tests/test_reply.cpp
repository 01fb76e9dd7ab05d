// Following a reply as it arrives: the tag search, the size limit, where the
// body begins, the header strip and the request.
#include "support/lines.h"

#include "platform/base/Streams.h"
#include "web/reply.h"

#include "support/row_name.h"

#include <gtest/gtest.h>

namespace {

// The closing tag is written in mixed case, so the search has to ignore case as well as chunk
// borders.
TEST(ReplyScan, FindsTheTagWhereverTheChunksSplitIt)
{
    const QByteArray reply = "HTTP/1.0 200 OK\r\n\r\n<html><body>x</body></HtMl>\r\n";
    // Every way of cutting the reply into two and into three chunks.
    for (qsizetype a = 0; a <= reply.size(); ++a) {
        // Where b equals a the middle chunk is empty, which covers each cut into two. After that
        // the middle chunk grows three bytes at a time, so a seven-byte tag can also be spread
        // over all three chunks.
        for (qsizetype b = a; b <= reply.size(); b += 3) {
            // A fresh scan for each cut, since a tag once seen stays seen until Reset and would
            // hide a later miss.
            TReplyScan scan;
            bool drop = false;
            scan.Admit(QByteArrayView(reply).first(a), &drop);
            scan.Admit(QByteArrayView(reply).sliced(a, b - a), &drop);
            scan.Admit(QByteArrayView(reply).sliced(b), &drop);
            ASSERT_TRUE(scan.TagSeen()) << "cut at " << a << " and " << b;
        }
    }
}

// Near misses of the closing tag.
struct NearMiss
{
    // Fed to Admit unchanged as one chunk.
    const char *what; // the text
};

class NearMisses : public ::testing::TestWithParam<NearMiss>
{};

TEST_P(NearMisses, AreNoTag)
{
    TReplyScan scan;
    bool drop = false;
    scan.Admit(GetParam().what, &drop);
    EXPECT_FALSE(scan.TagSeen());
}

// The rows cover a tag that is never closed, an opening tag, a space before or inside the name,
// and a longer name.
INSTANTIATE_TEST_SUITE_P(ReplyScan, NearMisses,
                         ::testing::Values(NearMiss{"</html"}, NearMiss{"<html>"}, NearMiss{"</ html>"},
                                           NearMiss{"</htm l>"}, NearMiss{"</htmlx"}),
                         RowName());

TEST(ReplyScan, NeedsTheWholeTag)
{
    TReplyScan scan;
    bool drop = false;
    // The scan has to remember a partly matched tag between calls: five characters here, then
    // nothing, then the last two.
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
    // 14 characters up to the end of the tag plus 7 after it make 21. The 13 of the next chunk
    // bring Kept to 34.
    EXPECT_EQ(scan.Admit("<html>x</html> and on", &drop).size(), 21);
    EXPECT_EQ(scan.Admit("more and more", &drop).size(), 13) << "the reply goes on until it is handed off";
    EXPECT_FALSE(drop);
    EXPECT_EQ(scan.Kept(), 34);
}

TEST(ReplyScan, KeepsAtMostTheLimitAndSaysSoOnce)
{
    TReplyScan scan;
    const QByteArray chunk(qsizetype(3) * 1024 * 1024, 'a');
    bool drop = false;
    qsizetype kept = 0;
    int drops = 0;
    for (int i = 0; i < 4; ++i) {
        kept += scan.Admit(chunk, &drop).size();
        // The flag is not cleared between rounds, so the sum is 1 only if a single call leaves it
        // true. Chunks that arrive after the limit is reached must not report again.
        drops += drop;
    }
    EXPECT_EQ(kept, TReplyScan::Limit);
    EXPECT_EQ(drops, 1);
    EXPECT_FALSE(scan.TagSeen());
    // Nothing more is kept by now, but the search still has to run over the discarded bytes, and
    // across two chunks.
    EXPECT_EQ(scan.Admit("</ht", &drop).size(), 0);
    EXPECT_EQ(scan.Admit("ml>", &drop).size(), 0);
    EXPECT_TRUE(scan.TagSeen()) << "a tag beyond the limit still completes the page";
}

TEST(ReplyScan, KeepsItsOwnLimitAcrossAReset)
{
    // 16 characters against a limit of 10 keep the first 10. After Reset the count starts from
    // zero again, otherwise the second call would have no room left and return nothing.
    TReplyScan scan(10);
    bool drop = false;
    EXPECT_EQ(scan.Admit("0123456789abcdef", &drop).size(), 10);
    EXPECT_TRUE(drop);
    scan.Reset();
    EXPECT_EQ(scan.Admit("0123456789abcdef", &drop).size(), 10) << "the next reply has the same limit";
    EXPECT_TRUE(drop) << "and says so again";
}

// A body is what follows the first empty line, line ends counted as the
// buffer counts them.
struct NoticesWhenTheBodyBeginsCase
{
    const char *what;
    // Fed to one scan in this order; where they are cut matters for line ends that span two
    // chunks.
    std::vector<QByteArray> chunks;
    // True only if text follows the first empty line; further blank lines alone are not a body.
    bool body;
};

// A CR and LF next to each other, in either order, make one line end, while two alike make two. So
// "\n\r" after "Server: x" leaves no empty line, but "\r\r" does. In the split row the LF opening
// the second chunk completes the CR before it, the next CR LF makes the empty line, and "x" is the
// body.
const NoticesWhenTheBodyBeginsCase kNoticesWhenTheBodyBeginsRows[] = {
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

class NoticesWhenTheBodyBegins : public ::testing::TestWithParam<NoticesWhenTheBodyBeginsCase>
{};

TEST_P(NoticesWhenTheBodyBegins, Row)
{
    const NoticesWhenTheBodyBeginsCase &c = GetParam();
    TReplyScan scan;
    TStrings lines;
    bool drop = false;
    // The buffer gets just what Admit returns, so the scan and the buffer judge the same bytes and
    // must agree.
    for (const auto &chunk : c.chunks)
        lines.AppendStream(scan.Admit(chunk, &drop));
    EXPECT_EQ(scan.BodySeen(), c.body) << c.what;
    // The same as the buffer's view: an empty line with a line of text after it.
    bool empty = false;
    bool textAfter = false;
    // Both flags stay set once true. For the "LF only" row the lines are the status, "Server: x",
    // an empty one and "Hi": empty turns true at index 2 and textAfter at index 3.
    for (int i = 0; i < lines.Count(); ++i) {
        textAfter = textAfter || (empty && !lines[i].isEmpty());
        empty = empty || lines[i].isEmpty();
    }
    EXPECT_EQ(textAfter, c.body) << c.what;
}

INSTANTIATE_TEST_SUITE_P(ReplyScan, NoticesWhenTheBodyBegins, ::testing::ValuesIn(kNoticesWhenTheBodyBeginsRows),
                         RowName());

struct RemovesLinesUpToTheEmptyOneCase
{
    const char *what;
    QList<QByteArray> before;
    QList<QByteArray> after;
};

// The empty line itself stays as the first line, and whatever stands above it goes, even text from
// before the reply such as "Memo1". Without an empty line the removal stops at the last line, so
// one line is left; an empty list stays empty.
const RemovesLinesUpToTheEmptyOneCase kRemovesLinesUpToTheEmptyOneRows[] = {
    {"ordinary header", {"HTTP/1.0 200 OK", "Server: x", "", "<html>", "</html>"}, {"", "<html>", "</html>"}},
    {"lines above the reply", {"Memo1", "HTTP/1.0 200 OK", "", "<html>"}, {"", "<html>"}},
    {"no empty line", {"HTTP/1.0 200 OK", "Server: x", "<html></html>"}, {"<html></html>"}},
    {"first line empty", {"", "HTTP/1.0 200 OK", "<html>"}, {"", "HTTP/1.0 200 OK", "<html>"}},
    {"single line", {"<html></html>"}, {"<html></html>"}},
    {"nothing at all", {}, {}},
};

class RemovesLinesUpToTheEmptyOne : public ::testing::TestWithParam<RemovesLinesUpToTheEmptyOneCase>
{};

TEST_P(RemovesLinesUpToTheEmptyOne, Row)
{
    const RemovesLinesUpToTheEmptyOneCase &c = GetParam();
    TStrings strings;
    for (const auto &line : c.before)
        strings.Add(line);
    // Works in place on the list, so the result is read back from the same object.
    StripReplyHeader(strings);
    EXPECT_EQ(LinesOf(strings), c.after) << c.what;
}

INSTANTIATE_TEST_SUITE_P(HeaderStrip, RemovesLinesUpToTheEmptyOne,
                         ::testing::ValuesIn(kRemovesLinesUpToTheEmptyOneRows), RowName());

// The two lines are passed without line ends. PageRequest adds CR LF to each and one more CR LF,
// the empty line that ends an HTTP request header.
TEST(PageRequest, IsTheTwoLinesAndAnEmptyOne)
{
    const QByteArray request = PageRequest("GET /pdaindex.php HTTP/1.0", "Host: example.org");
    EXPECT_EQ(request, QByteArray("GET /pdaindex.php HTTP/1.0\r\nHost: example.org\r\n\r\n"));
}

} // namespace
