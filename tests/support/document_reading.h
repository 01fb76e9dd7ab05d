#pragma once

// What a reader gets from a text document, block by block: the text, the
// list marker, the table column, the block's format and each fragment's
// look. Two documents that read alike here look alike on the screen; the
// first block where they differ says where and how.

#include "platform/page/HtmlReading.h"
#include "platform/page/Page.h"
#include "support/manual_page.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>

struct BlockReading
{
    QString text;   // zero-width spaces left out
    QString list;   // style, indent and the marker a reader sees
    QString cell;   // column and column span, or empty outside tables
    QString format; // alignment, margins but the bottom one, indent, background
    qreal bottomMargin = 0;
    qreal topMargin = 0;
    int listIndent = -1;      // of its list, when it is an item
    QString look;             // each fragment's length and look
    bool besideTable = false; // an empty block right after a table or right before one
    bool heldColumns = false; // the cell that keeps a split row's columns
};

// Structure: text, list markers, table columns. Look: and the look of the
// text. Everything: and the blocks' own formats (margins, alignment, ...).
enum class ReadingDetail { Structure, Look, Everything };

inline QString colourName(const QBrush &brush)
{
    return brush.style() == Qt::NoBrush ? QStringLiteral("none") : brush.color().name(QColor::HexArgb);
}

inline QList<BlockReading> ReadBlocks(const QTextDocument &document, ReadingDetail detail)
{
    QList<BlockReading> blocks;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        BlockReading r;
        r.text = b.text().remove(QChar(0x200B));
        if (const QTextList *list = b.textList()) {
            r.list = QStringLiteral("%1/%2 %3")
                         .arg(list->format().style())
                         .arg(list->format().indent())
                         .arg(list->itemText(b));
            r.listIndent = list->format().indent();
        }
        const QTextCursor cursor(b);
        if (const QTextTable *table = cursor.currentTable()) {
            const QTextTableCell cell = table->cellAt(b.position());
            r.cell = QStringLiteral("column %1 span %2").arg(cell.column()).arg(cell.columnSpan());
        }
        r.heldColumns = b.userState() == kHeldColumns;
        const QTextTable *table = cursor.currentTable();
        const auto otherTable = [table](const QTextBlock &n) {
            return n.isValid() && QTextCursor(n).currentTable() && QTextCursor(n).currentTable() != table;
        };
        r.besideTable = b.length() == 1 && !b.textList() && (otherTable(b.previous()) || otherTable(b.next()));
        if (detail == ReadingDetail::Everything) {
            const QTextBlockFormat f = b.blockFormat();
            r.bottomMargin = f.bottomMargin();
            r.topMargin = f.topMargin();
            r.format = QStringLiteral("align %1 margins %2 _ %4 %5 indent %6 text-indent %7 background %8")
                           .arg(int(f.alignment()))
                           .arg(f.topMargin())
                           .arg(f.leftMargin())
                           .arg(f.rightMargin())
                           .arg(f.indent())
                           .arg(f.textIndent())
                           .arg(colourName(f.background()));
        }
        if (detail != ReadingDetail::Structure) {
            QStringList looks;
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat c = fragment.charFormat();
                looks << QStringLiteral("%1:%2 %3 %4 %5 %6%7%8 %9")
                             .arg(fragment.text().remove(QChar(0x200B)).size())
                             .arg(colourName(c.foreground()))
                             .arg(c.fontPointSize())
                             .arg(c.fontFamilies().toStringList().join(u','))
                             .arg(c.fontWeight())
                             .arg(c.fontItalic() ? QStringLiteral("italic ") : QString())
                             .arg(c.fontUnderline() ? QStringLiteral("underline ") : QString())
                             .arg(c.property(QTextFormat::FontSizeAdjustment).toInt())
                             .arg(c.anchorHref());
            }
            r.look = looks.join(QStringLiteral(" | "));
        }
        blocks.append(r);
    }
    return blocks;
}

// Reads `page` token by token as the engine nests it (THtmlPageReading):
// `take(token, reading)` sees each token first and says whether the
// reading takes it; `begins(element, attributes, reading)` sees each
// element that begins.
template <typename Take, typename OnBegin> void ReadAsTheEngineNests(const QString &page, Take take, OnBegin begins)
{
    struct Reading final : THtmlPageReading::Listener
    {
        explicit Reading(OnBegin &b) : begins(b) {}
        int Begins(const THtmlElement &element, const QString &, const QList<THtmlAttribute> &attributes, bool) override
        {
            begins(element, attributes, reading);
            return 0;
        }
        void EndTagCloses(const THtmlPageReading::Open &) override {}
        void Closed(const THtmlPageReading::Open &) override {}
        OnBegin &begins;
        THtmlPageReading reading{*this};
    } read(begins);
    THtmlScanner scan(page);
    for (THtmlToken t = scan.Next(); t.kind != THtmlToken::End; t = scan.Next()) {
        if (!take(t, read.reading))
            continue;
        if (t.kind == THtmlToken::StartTag)
            read.reading.StartTag(t);
        else if (t.kind == THtmlToken::EndTag)
            read.reading.EndTag(t);
    }
}

// The page as it came, but for two places where the shaper shows less than
// the engine, on purpose (platform/page/Page.h), so that the engine's reading of
// it says what the panel is to show:
// - a '<' in its text that opens no tag (one without a name, '/', '!' or
//   '?' after it, spaces aside) is text: the engine would read a tag there
//   that hides what follows up to the next '>';
// - a cell or row for which the engine makes up a table, in a head, a title,
//   a style sheet or a script, is left out: the engine shows that table.
inline QString AsTheShaperMeansIt(const QString &page)
{
    QString out;
    out.reserve(page.size());
    ReadAsTheEngineNests(
        page,
        [&](const THtmlToken &t, const THtmlPageReading &reading) {
            const QStringView written = QStringView(page).mid(t.begin, t.end - t.begin);
            if (t.kind == THtmlToken::Text) {
                out += written.toString().replace(u'<', QStringLiteral("&lt;"));
                return false;
            }
            const auto &open = reading.Elements();
            if (t.kind == THtmlToken::StartTag && open.Hidden() > 0
                && (open.NeedsTableAndRow(*t.element) || open.NeedsTable(*t.element)))
                return false;
            out += written;
            return true;
        },
        [](const THtmlElement &, const QList<THtmlAttribute> &, const THtmlPageReading &) {});
    return out;
}

// What makes the engine's own reading of a page slow, parsing alone: how
// deep it nests the elements at the most (parsing time grows with its
// square), and the largest column or row span a cell asks for (the engine
// makes every cell of the spanned columns and rows).
struct PageCost
{
    int depth = 0;
    int span = 1;
};

inline PageCost MeasurePage(const QString &page)
{
    PageCost cost;
    ReadAsTheEngineNests(
        page, [](const THtmlToken &, const THtmlPageReading &) { return true; },
        [&cost](const THtmlElement &element, const QList<THtmlAttribute> &attributes, const THtmlPageReading &reading) {
            cost.depth = std::max(cost.depth, reading.Depth() + 1);
            if (!element.isCell())
                return;
            for (const THtmlAttribute &a : attributes) {
                if (a.key == QLatin1StringView("colspan") || a.key == QLatin1StringView("rowspan"))
                    cost.span = std::max(cost.span, a.value.trimmed().toString().toInt());
            }
        });
    return cost;
}

// What a reader gets from the document as one stream, whatever its blocks:
// each visible character (spaces left out) with its look, and when
// `structure`, the list marker and table column of each block that shows
// something.
inline QString ReadStream(const QTextDocument &document, bool structure = true)
{
    QString stream;
    QString lastLook;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        if (b.text().remove(QChar(0x200B)).trimmed().isEmpty())
            continue;
        if (const QTextList *list = b.textList(); list && structure)
            stream += QStringLiteral("[item %1]").arg(list->itemText(b));
        if (const QTextTable *table = QTextCursor(b).currentTable(); table && structure)
            stream += QStringLiteral("[column %1]").arg(table->cellAt(b.position()).column());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat c = fragment.charFormat();
            const QString look = QStringLiteral("{%1 %2 %3 %4 %5%6%7 %8}")
                                     .arg(colourName(c.foreground()))
                                     .arg(c.fontPointSize())
                                     .arg(c.fontFamilies().toStringList().join(u','))
                                     .arg(c.fontWeight())
                                     .arg(c.fontItalic() ? 1 : 0)
                                     .arg(c.fontUnderline() ? 1 : 0)
                                     .arg(c.property(QTextFormat::FontSizeAdjustment).toInt())
                                     .arg(c.anchorHref());
            for (const QChar ch : fragment.text()) {
                if (ch.isSpace() || ch == QChar(0x200B))
                    continue;
                if (look != lastLook)
                    stream += look;
                lastLook = look;
                stream += ch;
            }
        }
    }
    return stream;
}

inline QString PageBackground(const QTextDocument &document)
{
    return colourName(document.rootFrame()->frameFormat().background());
}

inline QString DescribeBlock(const BlockReading &r)
{
    return QStringLiteral("[%1] list {%2} cell {%3} format {%4 bottom %5} look {%6}")
        .arg(r.text.left(80), r.list, r.cell, r.format)
        .arg(r.bottomMargin)
        .arg(r.look.left(300));
}

// The first block where `got` differs from `expected` (with its number), or
// an empty string when they read alike. When `skipEmpty`, empty blocks are
// not compared at all. When `skipSeams`, what a table that
// goes on in the next piece adds is skipped in `got`: it is a table of its
// own there, and the engine puts an empty block beside each table (in the
// document, or in the cell that holds it: there in one reading and not in
// the other, as it shows nothing); and a row that goes on begins
// with a cell that keeps its columns. One margin may differ at a seam: a
// list gives its bottom margin to its last item, and an item whose own
// nested list goes on in the next piece is taken for one that is not last
// (which it seldom is, and a reader does not see the margin under it); and
// a bottom margin that the next block's top margin covers.
inline QString FirstBlockDifference(const QList<BlockReading> &got, const QList<BlockReading> &expected, bool skipSeams,
                                    bool skipEmpty = false)
{
    qsizetype g = 0;
    qsizetype e = 0;
    while (true) {
        while (skipEmpty && g < got.size() && got[g].text.isEmpty())
            ++g;
        while (skipEmpty && e < expected.size() && expected[e].text.isEmpty())
            ++e;
        if (g >= got.size() || e >= expected.size())
            break;
        if (skipSeams && (got[g].heldColumns || (got[g].besideTable && !expected[e].besideTable))) {
            ++g;
            continue;
        }
        // Nor is one there where a piece ends right after a table: the
        // next piece's first block takes its place.
        if (skipSeams && expected[e].besideTable && !got[g].besideTable) {
            ++e;
            continue;
        }
        const BlockReading &a = got[g];
        const BlockReading &b = expected[e];
        const bool itemBeforeItsList = skipSeams && a.listIndent >= 0 && g + 1 < got.size()
                                       && got[g + 1].listIndent > a.listIndent && a.bottomMargin < b.bottomMargin;
        // The space between two blocks is the larger of the first's bottom
        // margin and the next one's top margin: a bottom margin under a
        // next top margin as large does not show.
        const bool marginUnderNext =
            skipSeams && g + 1 < got.size() && e + 1 < expected.size()
            && std::max(a.bottomMargin, got[g + 1].topMargin) == std::max(b.bottomMargin, expected[e + 1].topMargin);
        if (a.text != b.text || a.list != b.list || a.cell != b.cell || a.format != b.format || a.look != b.look
            || (a.bottomMargin != b.bottomMargin && !itemBeforeItsList && !marginUnderNext))
            return QStringLiteral("block %1 (expected %2), after [%5]:\n  got      %3\n  expected %4")
                .arg(g)
                .arg(e)
                .arg(DescribeBlock(a), DescribeBlock(b), e > 0 ? expected[e - 1].text.left(80) : QString());
        ++g;
        ++e;
    }
    if (g < got.size() || e < expected.size())
        return QStringLiteral("%1 blocks, expected %2").arg(got.size()).arg(expected.size());
    return {};
}

// The words a reader gets from the document, each as often as it shows
// (what follows a null character in its line does not):
// its text split at spaces and at the engine's frame marks (U+FDD0 and
// U+FDD1 around tables and cells), zero-width spaces left out.
inline QStringList ShownWords(const QTextDocument &document)
{
    QString text = document.toPlainText();
    text.remove(QChar(0x200B));
    // A line shows nothing after a null character, and no other control
    // character shows.
    for (qsizetype at = text.indexOf(QChar(0)); at >= 0; at = text.indexOf(QChar(0), at)) {
        const qsizetype next = text.indexOf(u'\n', at);
        text.remove(at, (next < 0 ? text.size() : next) - at);
    }
    text.removeIf([](QChar c) { return (c.unicode() < 0x20 && c != u'\n' && c != u'\t') || c.unicode() == 0x7F; });
    // An image is no word (and the panel loads none).
    text.replace(QChar::ObjectReplacementCharacter, u' ');
    for (QChar &c : text) {
        if (c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1)
            c = u' ';
    }
    return text.simplified().split(u' ', Qt::SkipEmptyParts);
}

// The words of `expected` that `got` does not show, in the order they come:
// empty when `got` shows every word (it may show more). Each word counts as
// often as it shows. Where the engine leaves out something between two
// words it joins them ("ab" and "ef" around a lost "cd" read "abef"): a
// word `got` lacks counts as shown when each of its characters is among
// those of the words `got` has beyond `expected`'s.
inline QStringList MissingWords(const QStringList &got, const QStringList &expected)
{
    QHash<QString, int> left;
    for (const QString &w : got)
        ++left[w];
    QStringList missing;
    for (const QString &w : expected) {
        int &n = left[w];
        if (n > 0)
            --n;
        else
            missing.append(w);
    }
    QHash<QChar, int> spare;
    for (auto it = left.cbegin(); it != left.cend(); ++it) {
        for (const QChar c : it.key())
            spare[c] += it.value();
    }
    missing.removeIf([&spare](const QString &w) {
        QHash<QChar, int> need;
        for (const QChar c : w)
            ++need[c];
        for (auto it = need.cbegin(); it != need.cend(); ++it) {
            if (spare.value(it.key()) < it.value())
                return false;
        }
        for (auto it = need.cbegin(); it != need.cend(); ++it)
            spare[it.key()] -= it.value();
        return true;
    });
    return missing;
}
