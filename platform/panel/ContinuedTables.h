#pragma once

// A table that goes on from one piece of a page into the next is two
// tables in the document; its columns line up where the second takes the
// widths of the first as laid out (or of the part before that, when it
// has them already). The part on the screen keeps its own widths.

#include <QList>

class QTextDocument;
class QTextTable;

// A table's part on the page that a piece's table goes on from, and
// whether the widths given to the piece's part were measured from its
// layout.
struct TContinuedTable
{
    QTextTable *part;
    bool measured;
};

// Gives the `goingOn` tables of `part` (a piece, not yet in the page) that
// go on from the page the widths of their parts there: the piece's first
// table, with its part the last table of the page; the first table in
// that one, with its part the last in that part; and so on. Returns the
// parts on the page, outermost first. Nothing where the page is not shown
// at a width yet.
QList<TContinuedTable> LineUpContinuedTables(QTextDocument &page, QTextDocument &part, int goingOn);

// Once the piece appended at `from` is laid out in the page: parts given
// measured widths have their column edges checked against their parts
// before, and a part that breaks a word its part before did not keeps
// widths of its own, as do the tables in it.
void SettleContinuedTables(QTextDocument &page, int from, const QList<TContinuedTable> &befores);
