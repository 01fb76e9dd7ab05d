#pragma once

// A page's markup in pieces that the text engine parses and lays out each in
// a short step, whatever a server sends. A browser shows the first screen at
// once and adds the rest while it stays responsive; here the first piece is
// shown when the page is handed on, and each further piece is appended
// between events.
//
// The engine never sees the page's own markup. The shaper reads the page as
// the engine would (platform/page/HtmlReading.h) and writes what it read anew:
// every tag rebuilt from its name and attributes, every value quoted anew,
// text with its '<' and '>' as references. So the engine reads the shaped
// markup exactly as the shaper meant it, and the shaper's bounds are bounds
// on what the engine builds. Where the shaper reads a page otherwise than
// the engine, it is on purpose:
// - names and ids are left out: links go nowhere here, and the engine
//   compares each new name with every other;
// - comments, doctypes, processing instructions and scripts are left out,
//   and so is markup inside a style sheet (the engine would build it,
//   hidden, and try every style rule on it);
// - a '<' that opens no tag (no name, '/', '!' or '?' after it) is text;
// - control characters (but for tabs and line ends) are left out;
// - text and elements in a table outside its cells go in a cell of their
//   own, in a row of their own between the rows, where they were written
//   (the engine puts them in whatever cell it was last in, or before the
//   first, and elsewhere when the table goes on in the next piece; a
//   browser shows them above the table); those that show nothing (a head,
//   a title, a style sheet there) are left out;
// - nothing but a title and style sheets is written in a head, and nothing
//   in a title or style sheet: what is in them does not show, and what the
//   engine builds there may show elsewhere (it shows the table it makes up
//   for a cell or row there, and a paragraph there goes beside the
//   paragraph around);
// - a style sheet or script never closed ends at the end tag of an element
//   around it, as the engine ends it;
// - a reference to a control character is left out (the engine ends the
//   line's text at a null one), and paragraph and line separators, and
//   references to them, are written as spaces (each would make a block or
//   line that no bound counts);
// - a cell in a table but outside its rows gets a row of its own in that
//   table, as a browser gives it (the engine makes a table in the table
//   there, in which the rest of the page then goes on);
// - link elements hold nothing (the engine hides all that follows an
//   unclosed one), and meta elements are left out (one of them switches the
//   engine's white space rules);
// - elements whose name is not a plain name are left out, their text stays;
// - a cell spans at most MaxSpan columns and rows;
// - a table in a caption is left out, its rows and cells with it, its
//   text stays (the engine moves what follows it in the caption past the
//   table's later rows);
// - runs of visible characters get zero-width spaces, long paragraphs are
//   split, and what passes a bound is left out or cut (below);
// - text right after the end of the head (or of a title or style sheet
//   outside it) shows: the engine hides it up to the next tag when the
//   head ended with an element in it, as in
//   <head><title>x</title></head>Welcome;
// - the body's text and link colours, which the engine ignores, are given
//   (TextColour(), LinkColour()), below the page's own style.
//
// The engine's costs, measured (Qt 6.4): about 4 microseconds and 1 KB for
// every element it parses; time that grows with the square of the nesting
// depth, and exponentially with the nesting of tables; line breaking that
// grows with the square of a word's length; a paragraph and a table laid out
// in one piece; list numbering that grows with the square of a list's items;
// every style rule tried on every element. Whole manuals (Debian's bash and
// SQLite documentation, 0.5 to 1.9 MB) take 100 to 300 ms to parse in
// pieces, none longer than 10 ms. So the shapes whose cost grows faster than
// their size are bounded below, and the page is cut only where its elements
// or characters would hold more memory than a page of the reply's size
// should.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

struct TPageBounds
{
    // Elements open at once, as the engine nests them; deeper ones are left
    // out, their text stays. Against time that grows with the square of the
    // depth.
    int MaxNesting = 100;
    // Tables inside tables; a deeper table is left out with its rows and
    // cells, its text stays. Against layout time that doubles with each
    // level.
    int MaxTableNesting = 4;
    // Columns and rows a table cell spans; a larger span is cut to it. The
    // engine lays out each column of each row: 400 rows of a cell spanning
    // 8,000 columns (24 KB) held it for 8 s in one step.
    int MaxSpan = 100;
    // Lists inside lists; a deeper list is left out, its items stay.
    int MaxListNesting = 8;
    // Items of one list in one piece; the list then goes on in the next
    // piece. Against numbering that grows with the square of the items.
    int MaxListItems = 100;
    // Items of a numbered list that the panel joins into one list across
    // pieces, so that the numbers go on; a longer list goes on as a new one,
    // numbered from 1 again. Joining lays out the whole list again: at 1,000
    // items a step took 30 ms (2,000: 67 ms), against 100 ms on a machine
    // three times slower.
    int MaxJoinedListItems = 1000;
    // Visible characters without a break opportunity: a zero-width space
    // follows each such run. Against line breaking that grows with the
    // square of a word.
    int MaxRun = 1000;
    // Characters of one paragraph (a line break counts as kLineCost); a
    // longer one is split in several. A paragraph is laid out in one go.
    int MaxBlock = 2000;
    // Style rules times elements, each element counted once more for each
    // of its ancestors; above it the page's style sheets are left out
    // (style attributes stay). Every rule is tried on every element, and a
    // try goes up through the ancestors: about 125 ns a unit.
    qint64 MaxStyleWork = 1000000;
    // Style sheets apply only to the markup parsed with them, so each piece
    // is given the page's sheets again, as long as they are no longer than
    // this; longer ones apply to the first piece alone.
    int MaxCarriedStyle = 16384;
    // A piece ends at the first place it may once it holds this many
    // characters (what a table holds counts twice for each table around
    // it): before a block (a paragraph, a heading, a list item, a row or a
    // cell of a table, ...), at a line end of preformatted text, or where a
    // long paragraph is split. A table that goes on in the next piece goes
    // on as a table of its own there, from the row and cell it was in, and
    // every element open goes on as it was, its top margin left out (and
    // its bottom margin in the piece before). Not a cell's: the engine
    // drops the borders a style sheet gives a cell with a style attribute,
    // and cells rarely have margins.
    int PieceSize = 8000;
    // Images in all; later ones are left out. The panel loads no image
    // (each shows as blank room), and the engine lays each out as an
    // object of its own: 8 MiB of small images held it 186 ms a step.
    int MaxImages = 2000;
    // Floating images and tables (aligned left or right, or floated by a
    // style attribute) in all; later ones stay in the text where they are.
    // The engine lays out each floating frame against the others: 8,000
    // images floated left in one paragraph held it 1.6 s.
    int MaxFloats = 100;
    // Tables in all (a table that goes on in the next piece counts again);
    // later ones are left out, their text stays. The engine goes through
    // the whole document for each piece that brings a table. (Debian's
    // 8.4 MB Node.js manual has 964.)
    int MaxTables = 2000;
    // Then the page is cut at the first of these, for memory: characters,
    // and elements with lines of preformatted text (those that begin a
    // paragraph count twice). A real 8 MiB manual fits in both.
    int MaxCharacters = 8 * 1024 * 1024;
    int MaxElements = 400000;
};

// The cost of a line break, in characters of its paragraph.
constexpr int kLineCost = 20;

struct TShapedPage
{
    QString Html;       // the pieces, one after the other
    QStringList Pieces; // each one parses on its own
    bool Cut = false;   // the page ends with PageCutNotice()
    bool StylesDropped = false;
};

// The line that ends a page that was cut.
QString PageCutNotice();

// The mark (a block's user state) on the first item of a numbered list that
// goes on from the piece before: the panel joins it to that list.
constexpr int kContinuedListItem = 0x4c49;
// The mark on the empty cell that begins a table row going on from the
// piece before: it spans the columns of the cells there, so that the rest
// of the row stays in its columns.
constexpr int kHeldColumns = 0x4843;

// Gives a page's markup piece by piece. Each piece closes what is open where
// it ends, and the next opens it again, with the page's style sheets.
class TPageShaper
{
public:
    explicit TPageShaper(QString html, const TPageBounds &bounds = {});
    ~TPageShaper();
    TPageShaper(const TPageShaper &) = delete;
    TPageShaper &operator=(const TPageShaper &) = delete;

    bool AtEnd() const;
    // The next piece; empty at the end.
    QString NextPiece();
    // How many tables the piece taken last begins by going on with from
    // the piece before: its first table, the first table in that one, and
    // so on. The panel lines their columns up with their parts there.
    int TablesGoingOn() const;
    bool Cut() const;
    bool StylesDropped() const;
    // The body's text and link colours (its text and link attributes), once
    // read; empty if the page gives none. The engine ignores them.
    QString TextColour() const;
    QString LinkColour() const;

private:
    class Shaper;
    QString m_html;
    std::unique_ptr<Shaper> m_shaper;
};

// The whole page, every piece.
TShapedPage ShapePage(QStringView html, const TPageBounds &bounds = {});
