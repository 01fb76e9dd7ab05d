// The text the fetch collects: lines streamed into a buffer, a memo that
// shows them, and the page's character set.
#include "support/lines.h"

#include "platform/controls/Controls.h"
#include "platform/base/Streams.h"
#include "platform/base/TextDecoding.h"

#include "support/row_name.h"

#include <gtest/gtest.h>

namespace {

// The chunk borders are part of the input: they may cut a line, or a two-byte line end, in half.
struct ChunksContinueTheLastLineCase
{
    const char *what;
    std::vector<QByteArray> chunks;
    QList<QByteArray> lines;
};

// A CR and an LF side by side, in either order, make one end even when a chunk border parts them;
// two equal bytes make two. Pairing runs left to right: in the last row the first LF ends a line,
// the second pairs with the first CR, and the last CR stands alone, giving three empty lines. An
// end that closes the text adds no empty line after it.
const ChunksContinueTheLastLineCase kChunksContinueTheLastLineRows[] = {
    {"text continues", {"ab", "cd"}, {"abcd"}},
    {"CR | LF is one end", {"ab\r", "\ncd"}, {"ab", "cd"}},
    {"CR LF at a chunk end", {"ab\r\n", "cd"}, {"ab", "cd"}},
    {"empty line at a chunk end", {"ab\r\n\r\n", "cd"}, {"ab", "", "cd"}},
    {"CR | CR LF is two ends", {"ab\r", "\r\n", "cd"}, {"ab", "", "cd"}},
    {"every kind of end", {"a\nb\rc\r\nd"}, {"a", "b", "c", "d"}},
    {"empty first line", {"\r\n", "x"}, {"", "x"}},
    {"empty chunk", {"ab", "", "\r\n"}, {"ab"}},
    {"LF CR is one end", {"a\n\rb"}, {"a", "b"}},
    {"LF | CR is one end", {"a\n", "\rb"}, {"a", "b"}},
    {"LF then LF CR", {"a\n\n\rb"}, {"a", "", "b"}},
    {"lone ends over chunks", {"\n", "\n", "\r", "\r"}, {"", "", ""}},
};

class ChunksContinueTheLastLine : public ::testing::TestWithParam<ChunksContinueTheLastLineCase>
{};

TEST_P(ChunksContinueTheLastLine, Row)
{
    const ChunksContinueTheLastLineCase &c = GetParam();
    TStrings strings;
    for (const auto &chunk : c.chunks)
        strings.AppendStream(chunk);
    EXPECT_EQ(LinesOf(strings), c.lines) << c.what;
}

INSTANTIATE_TEST_SUITE_P(StreamedLines, ChunksContinueTheLastLine, ::testing::ValuesIn(kChunksContinueTheLastLineRows),
                         RowName());

TEST(StreamedLines, HoldTheirBytesAndReadInAnyOrder)
{
    TStrings strings;
    strings.Add("zero");
    // This leaves "thr" open, and the next chunk completes it to "three".
    strings.AppendStream("one\r\n\r\nthr");
    strings.AppendStream("ee\nfour");
    // Add starts its own line although "four" is still open, and splits its text at the CR LF.
    strings.Add("five\r\nsix");
    EXPECT_EQ(strings.Count(), 7);
    // The lines hold 4 + 3 + 0 + 5 + 4 + 4 + 3 = 23 bytes, and seven ends make 30. An end counts
    // one byte here although Text() writes two.
    EXPECT_EQ(strings.Size(), 30) << "each line's bytes and one byte for its end";
    EXPECT_EQ(strings[5], QByteArray("five"));
    EXPECT_EQ(strings[1], QByteArray("one"));
    EXPECT_EQ(strings[3], QByteArray("three"));
    strings.Delete(0);
    // Indexes close up after a delete: with "zero" gone, index 2 is "three".
    strings.Delete(2);
    EXPECT_EQ(LinesOf(strings), (QList<QByteArray>{"one", "", "four", "five", "six"}));
    strings.AppendStream("\r\nseven");
    EXPECT_EQ(strings.Text(), QByteArray("one\r\n\r\nfour\r\nfive\r\nsix\r\n\r\nseven\r\n"))
        << "an added line is closed: streamed text starts after it";
    while (strings.Count() > 0)
        strings.Delete(0);
    EXPECT_EQ(strings.Size(), 0);
    // Deleting every line must leave no open line behind for this text to continue.
    strings.AppendStream("x");
    EXPECT_EQ(LinesOf(strings), (QList<QByteArray>{"x"}));
}

TEST(StreamedLines, TextJoinsLinesWithCrLf)
{
    TStrings strings;
    strings.AppendStream("HTTP/1.0 200 OK\r\n\r\n<html>");
    // The last line gets a CR LF too, though the input left it open.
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
    // Unlike streamed text, appended text that finishes with an end leaves an empty line after it.
    memo.Append("six\r\n");
    EXPECT_EQ(LinesOf(memo.Lines()), (QList<QByteArray>{"one", "two", "three", "four", "five", "six", ""}));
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

struct DeclaredFirstThenUtf8ThenWindows1252Case
{
    const char *what;
    QByteArray bytes;
    QString text;
};

// 0xE9 before a space is not valid UTF-8, so the second row falls to Windows-1252, where 0x80 is
// the euro sign. The bytes C3 A9 read as one letter when undeclared but as two characters under a
// Windows-1252 declaration, which shows that a declaration wins even over valid UTF-8. An unknown
// name counts as no declaration.
const DeclaredFirstThenUtf8ThenWindows1252Case kDeclaredFirstThenUtf8ThenWindows1252Rows[] = {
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

class DeclaredFirstThenUtf8ThenWindows1252 : public ::testing::TestWithParam<DeclaredFirstThenUtf8ThenWindows1252Case>
{};

TEST_P(DeclaredFirstThenUtf8ThenWindows1252, Row)
{
    const DeclaredFirstThenUtf8ThenWindows1252Case &c = GetParam();
    EXPECT_EQ(DecodeHtml(c.bytes), c.text) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Charset, DeclaredFirstThenUtf8ThenWindows1252,
                         ::testing::ValuesIn(kDeclaredFirstThenUtf8ThenWindows1252Rows), RowName());

} // namespace
