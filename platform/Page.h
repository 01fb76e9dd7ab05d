#pragma once

// A page's markup cut down to what the text engine lays out in bounded time
// and memory, whatever a server sends. The engine's costs, measured: about
// 4 microseconds and 1 KB for every element it parses; time that grows with
// the square of the nesting depth, and exponentially with the nesting of
// tables; line breaking that grows with the square of a word's length; a
// paragraph laid out in one piece, at about a microsecond a character; every
// style rule tried on every element. So the page keeps its first stretch,
// up to the bounds below, and ends with one line that says it was cut.

#include <QString>
#include <QStringView>

struct TPageBounds
{
    // Elements open at once; deeper start and end tags are left out, their
    // text stays. Elements that close by themselves (p, li, td, ...) and
    // empty ones (br, img, ...) do not count.
    int MaxNesting = 100;
    // Tables inside tables; a deeper table is left out with its rows and
    // cells, its text stays.
    int MaxTableNesting = 4;
    // Lists inside lists; a deeper list is left out, its items stay.
    int MaxListNesting = 8;
    // Items of one list; the list then goes on as a new one.
    int MaxListItems = 100;
    // Visible characters without a break opportunity: a zero-width space
    // follows each such run.
    int MaxRun = 1000;
    // Characters of one paragraph; a longer one is split in several.
    int MaxBlock = 2000;
    // Style rules times elements; above it the page's style sheets are left
    // out (style attributes stay).
    qint64 MaxStyleWork = 50000;
    // Then the page is cut at the first of these: characters, elements and
    // lines of preformatted text (what a table holds counts twice for each
    // table around it), table cells.
    int MaxCharacters = 200000;
    int MaxPieces = 10000;
    int MaxTableCells = 2000;
};

struct TShapedPage
{
    QString Html;
    bool Cut = false;           // the page ends with PageCutNotice()
    bool StylesDropped = false; // its style sheets were left out
};

// The line that ends a page that was cut.
QString PageCutNotice();

// The page's markup, bounded. One scan, which reads markup as the text
// engine does: a '>' inside a quoted attribute value does not end a tag,
// and markup inside a style element is markup. Scripts are left out (they
// never run); comments are copied whole.
TShapedPage ShapePage(QStringView html, const TPageBounds &bounds = {});
