// The element table (platform/page/HtmlReading.h), row by row, against
// the text engine's own reading: what each element is (a block, void, may
// hold itself) and where it may stand.
#include "platform/page/HtmlReading.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// The element table's rows against the engine's own reading: one small
// page per property of each row, read by the engine.
struct EngineText
{
    QStringList blocks; // each block's text
    QColor colour;      // of the character 'x'
    bool bold = false;  // of the character 'x'
    bool shown = false; // 'x' is shown
};

EngineText readByEngine(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    EngineText read;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        read.blocks << b.text();
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().text().contains(u'x'))
                continue;
            read.shown = true;
            read.colour = it.fragment().charFormat().foreground().color();
            read.bold = it.fragment().charFormat().fontWeight() >= QFont::Bold;
        }
    }
    return read;
}

TEST(ElementTable, EachRowIsWhatTheEngineMakesOfIt)
{
    const QColor red(0xff, 0, 0);
    for (const THtmlElement &e : KnownElements()) {
        const QString name = QString::fromLatin1(e.name);
        SCOPED_TRACE(name.toStdString());
        const bool anywhere = e.parents.isEmpty();
        if (e.is(kNeverWritten) || e.display == THtmlDisplay::Table || !anywhere)
            continue;
        // Display: a block of its own, a part of its paragraph, or nothing.
        const EngineText display = readByEngine(QStringLiteral("a<%1>x</%1>c").arg(name));
        if (e.isHidden()) {
            EXPECT_FALSE(display.shown);
        } else if (e.isBlock() && !e.mayNotHaveChildren()) {
            EXPECT_TRUE(display.blocks.size() > 1 && display.blocks.first() == QStringLiteral("a")
                        && display.blocks[1].startsWith(u'x'))
                << display.blocks.join(u'|').toStdString();
        } else if (!e.mayNotHaveChildren()) {
            EXPECT_TRUE(display.blocks.contains(QStringLiteral("axc"))) << display.blocks.join(u'|').toStdString();
        }
        if (e.isHidden())
            continue;
        // Void: what follows goes beside it, not in it.
        const EngineText holds = readByEngine(QStringLiteral("<%1 style=\"color:#ff0000\">x").arg(name));
        EXPECT_EQ(holds.colour == red, !e.mayNotHaveChildren());
        if (e.mayNotHaveChildren())
            continue;
        // Not self-nesting: a second one right inside goes beside it.
        const EngineText nests = readByEngine(QStringLiteral("<%1 style=\"color:#ff0000\">a<%1>x").arg(name));
        EXPECT_EQ(nests.colour == red, !e.isNotSelfNesting());
    }
}

TEST(ElementTable, EachRowGoesWhereItsParentsAre)
{
    for (const THtmlElement &e : KnownElements()) {
        if (e.parents.isEmpty() || e.isCell() || e.id == THtmlElement::Tr)
            continue; // a cell or row outside its parents is given them (Sloppy/*)
        const QString name = QString::fromLatin1(e.name);
        SCOPED_TRACE(name.toStdString());
        // Inside a bold element it stays in it only where the bold element
        // is a parent it may have.
        const EngineText read = readByEngine(QStringLiteral("<b><%1>x</%1></b>").arg(name));
        EXPECT_EQ(read.bold, e.allowedIn(THtmlElement::B)) << read.shown;
    }
}

} // namespace
