#pragma once

// The markup a page's pieces are made of, written by the page shaper
// (Page.h) from its reading of the page: every tag rebuilt, every element
// open kept as the engine nests the markup written, and at a seam what is
// open closed and opened again in the next piece, margins left out.

#include "platform/page/HtmlReading.h"
#include "platform/page/Page.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

// What the page and the piece being made hold so far, against the bounds.
struct TPageBudget
{
    qint64 characters = 0;
    int elements = 0;     // with lines of preformatted text; those that begin a paragraph count twice
    qint64 pieceSize = 0; // characters of the piece, what a table holds weighted
    int blockLength = 0;  // characters of the paragraph being written
    int run = 0;          // visible characters since a break opportunity
    int itemsInPiece = 0; // list items
    bool pieceHasTable = false;

    // A new paragraph begins: its length and run from nothing.
    void newBlock()
    {
        blockLength = 0;
        run = 0;
    }
};

// A piece made, ready to be taken.
struct TPagePiece
{
    QString html;
    int tablesGoingOn = 0; // tables, one in the other, it begins by going on with
};

class TPageWriter
{
public:
    // An element open in the markup written, as the engine reads that.
    struct Written
    {
        const THtmlElement *element;
        QString name;
        int id;
        QString tag;        // its start tag without '>', to open it again
        qsizetype tagStart; // where its start tag is in the piece being made
        qsizetype tagEnd;   // and its '>'

        bool tagEndsInStyle = false; // or the end of its style attribute's value
        // A block began inside it: its own block, which took its bottom
        // margin, is done.
        bool blockInside = false;
        int items = 0;              // a list's items so far
        int columns = 0;            // a row's columns so far, its cells' spans added up; a table's widest row
        int span = 1;               // a cell's columns
        bool reopened = false;      // a numbered list: its next item carries the mark
        bool itemGoingOn = false;   // a list item that went on as a block of its list
        bool partGoesOn = false;    // a table that goes on from the piece before
        qsizetype stylesBefore = 0; // how much of the carried style sheets came before it
        bool rowSpans = false;      // a table: a cell in it spans rows
    };

    TPageWriter(const TPageBounds &bounds, TPageBudget &budget) : m_bounds(bounds), m_budget(budget) {}

    const THtmlOpenElements<Written> &Elements() const { return m_written; }

    // Whether every bound allows writing the element here.
    bool MayWrite(const THtmlElement &element, bool holds) const;
    // Writes the start of an element when the bounds allow it; its id, or
    // 0 when it is left out or holds nothing.
    int Write(const THtmlElement &element, const QString &name, const QList<THtmlAttribute> &attributes, bool holds);
    // Opens a row and a cell, or a cell, where text is to go in a table
    // outside its cells; false when the nesting bound leaves no room.
    bool OpenCell();
    // Whether the element written as `id` is open still, as the engine
    // reads what is written.
    bool IsOpen(int id) const { return indexOf(id) >= 0; }
    // Closes the element `id` and what is inside it, if it is open still.
    void CloseId(int id);
    // Closes the elements beyond the first `keep`.
    void Close(int keep = 0);

    // The page's text, as the engine is to read it.
    void AppendText(QStringView text);
    // Markup or text that needs no escaping.
    void AppendRaw(QStringView raw) { m_out += raw; }
    qsizetype Size() const { return m_out.size(); }
    QStringView Since(qsizetype at) const { return QStringView(m_out).mid(at); }
    // Notes that what is written so far shows something, so that the block
    // a piece ends in is not empty (`blockEnd`: and the block ended there).
    void MarkShown(bool blockEnd = false);
    // Whether the piece being made shows anything of its own, beyond the
    // elements it opened again.
    bool PieceShows() const { return m_shownAt > m_pieceStart; }

    // Ends the piece being made and begins the next with what is open and
    // the style sheets carried. `midBlock`: the piece ends inside a block,
    // which the next piece goes on with.
    TPagePiece BreakPiece(bool midBlock);
    // Style sheets apply only to the markup parsed after them: each next
    // piece is given the page's sheets again, each part of them before the
    // elements opened again that came after it in the page; none from the
    // time they are longer than `longest`.
    void CarryStyle(QStringView sheet, int longest);
    // The piece being made as it is, the last one.
    TPagePiece TakePiece() { return {std::exchange(m_out, {}), m_tablesGoingOn}; }
    // A paragraph too long to lay out in one go goes on as a new one here:
    // its block ended and begun again as at a piece's end.
    void SplitBlock();

    // What a table holds costs twice as much for each table around it.
    qint64 Weight() const;
    // The body's text and link colours, as written; empty if none.
    const QString &TextColour() const { return m_textColour; }
    const QString &LinkColour() const { return m_linkColour; }

private:
    // An element's attributes as written, and the columns and rows it spans.
    struct Spans
    {
        QList<THtmlAttribute> attributes;
        int columns = 1;
        int rows = 1;
    };

    int parentFor(const THtmlElement &element) const;
    int cellsFor(int keep) const;
    bool inCaption() const;
    int indexOf(int id) const
    {
        return m_written.InnermostWhere([id](const Written &w) { return w.id == id; });
    }
    void writeEndTag(const Written &w);
    void fillRow(const Written &row);
    bool hidesWhatFollows(const Written &w) const;
    bool inHidden(int keep) const;
    int tableColumns() const;
    void widen(int columns);
    Spans boundedSpans(const QList<THtmlAttribute> &attributes);
    void readBodyColours(const QList<THtmlAttribute> &attributes);
    void boundFloats(const THtmlElement &element, QList<THtmlAttribute> &attributes);
    void endWritten(int from, int to, bool midBlock);
    void reopenWritten(int from, int begun, bool withStyles = false);
    void writeCarriedStyles(qsizetype &given, qsizetype upTo);

    const TPageBounds &m_bounds;
    TPageBudget &m_budget;
    THtmlOpenElements<Written> m_written;
    int m_lastId = 0;
    int m_tables = 0;         // tables written so far, those opened again included
    int m_images = 0;         // images written so far
    int m_floats = 0;         // floating images and tables written so far
    QString m_unfloatedStyle; // the style attribute of the element being written, without its float
    QString m_out;            // the piece being made
    QString m_styles;         // the style sheets carried into each next piece
    bool m_carryStyles = true;
    int m_tablesGoingOn = 0; // at its start
    QString m_colspanText;   // the spans of the cell being written
    QString m_rowspanText;
    QString m_textColour;
    QString m_linkColour;

    qsizetype m_shownAt = 0;                             // where in the piece the last thing shown ends
    bool m_blockEndShown = false;                        // which was the end of a block
    QList<std::pair<qsizetype, qsizetype>> m_emptyAtEnd; // elements written since that held nothing
    qsizetype m_pieceStart = 0;                          // where what the piece itself shows begins
};
