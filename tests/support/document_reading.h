#pragma once

// What a reader gets from a text document, block by block: the text, the
// list marker, the table column, the block's format and each fragment's
// look. Two documents that read alike here look alike on the screen; the
// first block where they differ says where and how.

#include "platform/Page.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

struct BlockReading
{
    QString text;   // zero-width spaces left out
    QString list;   // style, indent and the marker a reader sees
    QString cell;   // column and column span, or empty outside tables
    QString format; // alignment, margins, indent, background
    QString look;   // each fragment's length and look
    bool betweenTables = false; // an empty block right after a table and right before one
    bool heldColumns = false;   // the cell that keeps a split row's columns
};

enum class ReadingDetail { Structure, Everything };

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
        if (const QTextList *list = b.textList())
            r.list = QStringLiteral("%1/%2 %3").arg(list->format().style()).arg(list->format().indent()).arg(list->itemText(b));
        const QTextCursor cursor(b);
        if (const QTextTable *table = cursor.currentTable()) {
            const QTextTableCell cell = table->cellAt(b.position());
            r.cell = QStringLiteral("column %1 span %2").arg(cell.column()).arg(cell.columnSpan());
        }
        r.heldColumns = b.userState() == kHeldColumns;
        const QTextBlock before = b.previous();
        const QTextBlock after = b.next();
        r.betweenTables = b.length() == 1 && !cursor.currentTable() && before.isValid() && after.isValid()
                          && QTextCursor(before).currentTable() && QTextCursor(after).currentTable();
        if (detail == ReadingDetail::Everything) {
            const QTextBlockFormat f = b.blockFormat();
            r.format = QStringLiteral("align %1 margins %2 %3 %4 %5 indent %6 text-indent %7 background %8")
                           .arg(int(f.alignment()))
                           .arg(f.topMargin())
                           .arg(f.bottomMargin())
                           .arg(f.leftMargin())
                           .arg(f.rightMargin())
                           .arg(f.indent())
                           .arg(f.textIndent())
                           .arg(colourName(f.background()));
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

inline QString PageBackground(const QTextDocument &document)
{
    return colourName(document.rootFrame()->frameFormat().background());
}

inline QString DescribeBlock(const BlockReading &r)
{
    return QStringLiteral("[%1] list {%2} cell {%3} format {%4} look {%5}")
        .arg(r.text.left(80), r.list, r.cell, r.format, r.look.left(300));
}

// The first block where `got` differs from `expected` (with its number), or
// an empty string when they read alike. When `skipSeams`, what a table that
// goes on in the next piece adds is skipped in `got`: it is a table of its
// own there, after an empty block, and a row that goes on begins with a cell
// that keeps its columns.
inline QString FirstBlockDifference(const QList<BlockReading> &got, const QList<BlockReading> &expected,
                                    bool skipSeams)
{
    qsizetype g = 0;
    qsizetype e = 0;
    while (g < got.size() && e < expected.size()) {
        if (skipSeams && (got[g].heldColumns || (got[g].betweenTables && !expected[e].betweenTables))) {
            ++g;
            continue;
        }
        const BlockReading &a = got[g];
        const BlockReading &b = expected[e];
        if (a.text != b.text || a.list != b.list || a.cell != b.cell || a.format != b.format || a.look != b.look)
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
