// The text the fetch collects: lines streamed into a buffer, a memo that
// shows them, and the page's character set.
#include "support/lines.h"

#include "platform/Controls.h"
#include "platform/Streams.h"
#include "platform/TextDecoding.h"

#include <gtest/gtest.h>

namespace {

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
        EXPECT_EQ(LinesOf(strings), c.lines) << c.chunks.front().toStdString();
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
    EXPECT_EQ(LinesOf(strings), (QList<QByteArray>{"one", "", "four", "five", "six"}));
    strings.AppendStream("\r\nseven");
    EXPECT_EQ(strings.Text(), QByteArray("one\r\n\r\nfour\r\nfive\r\nsix\r\n\r\nseven\r\n"))
        << "an added line is closed: streamed text starts after it";
    while (strings.Count() > 0)
        strings.Delete(0);
    EXPECT_EQ(strings.Size(), 0);
    strings.AppendStream("x");
    EXPECT_EQ(LinesOf(strings), (QList<QByteArray>{"x"}));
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
