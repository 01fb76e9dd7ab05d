#pragma once

// How the text engine reads HTML (Qt 6.4's rich-text parser), written once:
// where a tag begins and ends and how its attributes are read, which
// elements it knows and what each does, which open element a new one goes
// into, and a whole page read with these rules (THtmlPageReading). The page
// shaper (Page.h) reads a page so, so that its picture of the page is the
// engine's, and the style sheets' cost is counted on the same reading.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

// ---------------------------------------------------------------- elements

enum class THtmlDisplay : std::uint8_t { Inline, Block, Table, None };

// What an element is, beyond how it shows: the engine's rules for it, and
// the page shaper's. Each element's row (HtmlReading.cpp) lists its own.
enum THtmlTrait : std::uint16_t {
    // The engine's.
    kVoid = 1 << 0,            // never holds anything: what follows goes beside it
    kNotSelfNesting = 1 << 1,  // a new one right inside one of its kind goes beside it
    kList = 1 << 2,            // numbers or marks its items
    kCell = 1 << 3,            // a table's cell
    kTablePart = 1 << 4,       // goes only in a table: a row, a cell, a row group, a caption
    kHoldsTableParts = 1 << 5, // holds nothing but table parts: a table, a row group, a row
    kPreformatted = 1 << 6,    // holds its text as written, spaces and line ends kept
    // The shaper's (Page.h).
    kBreaksPiece = 1 << 7,   // a piece may end right before it
    kSeamMargins = 1 << 8,   // its margins are left out where it goes on across a seam
    kEndMargin = 1 << 9,     // its bottom margin goes where it ends (a list's: under its last item)
    kCostsALine = 1 << 10,   // its paragraph lays it out as a line of its own
    kNeverWritten = 1 << 11, // left out of the shaped page with what it holds
};

// What an element is to the engine and to the shaper, one row per element
// the engine knows.
struct THtmlElement
{
    enum Id : std::uint8_t {
        Unknown,
        A,
        Address,
        B,
        Big,
        Blockquote,
        Body,
        Br,
        Caption,
        Center,
        Cite,
        Code,
        Dd,
        Dfn,
        Div,
        Dl,
        Dt,
        Em,
        Font,
        H1,
        H2,
        H3,
        H4,
        H5,
        H6,
        Head,
        Hr,
        Html,
        I,
        Img,
        Kbd,
        Li,
        Link,
        Meta,
        Nobr,
        Ol,
        P,
        Pre,
        S,
        Samp,
        Script,
        Small,
        Span,
        Strong,
        Style,
        Sub,
        Sup,
        Table,
        Tbody,
        Td,
        Tfoot,
        Th,
        Thead,
        Title,
        Tr,
        Tt,
        U,
        Ul,
        Var
    };
    // A set of elements, by kind.
    class Set
    {
    public:
        constexpr Set() = default;
        constexpr Set(std::initializer_list<Id> ids)
        {
            for (const Id id : ids)
                m_bits |= std::uint64_t(1) << id;
        }
        constexpr Set operator+(Set other) const { return fromBits(m_bits | other.m_bits); }
        constexpr Set operator-(Set other) const { return fromBits(m_bits & ~other.m_bits); }
        constexpr bool contains(Id id) const { return (m_bits >> id) & 1; }
        constexpr bool isEmpty() const { return m_bits == 0; }
        static constexpr Set all() { return fromBits(~std::uint64_t(0)); }

    private:
        static constexpr Set fromBits(std::uint64_t bits)
        {
            Set s;
            s.m_bits = bits;
            return s;
        }
        std::uint64_t m_bits = 0;
    };

    const char *name;
    Id id;
    THtmlDisplay display;
    std::uint16_t traits = 0;
    // The elements it may go right inside (the engine moves it up to the
    // nearest one, or to the top when there is none); any, when empty.
    Set parents = {};

    bool is(THtmlTrait trait) const { return (traits & trait) != 0; }
    bool isIn(Set set) const { return set.contains(id); }
    bool mayNotHaveChildren() const { return is(kVoid); }
    bool isNotSelfNesting() const { return is(kNotSelfNesting); }
    bool isList() const { return is(kList); }
    bool isCell() const { return is(kCell); }
    bool isTablePart() const { return is(kTablePart); }
    bool holdsOnlyTableParts() const { return is(kHoldsTableParts); }
    bool isBlock() const { return display == THtmlDisplay::Block; }
    // Makes a block of its own, or a table.
    bool makesBlock() const { return display == THtmlDisplay::Block || display == THtmlDisplay::Table; }
    bool isHidden() const { return display == THtmlDisplay::None; }
    bool isPreformatted() const { return is(kPreformatted); }
    bool allowedIn(Id parent) const { return parents.isEmpty() || parents.contains(parent); }
};

// Sets of elements that the rules name, built on each other.
namespace HtmlSets {
using E = THtmlElement;
inline constexpr E::Set kRowGroups = {E::Thead, E::Tbody, E::Tfoot};
inline constexpr E::Set kCells = {E::Td, E::Th};
// What a row goes in; what a row group and a caption go in.
inline constexpr E::Set kRowParents = E::Set{E::Table} + kRowGroups;
inline constexpr E::Set kTableOnly = {E::Table};
// What may be written in a head.
inline constexpr E::Set kHeadParts = {E::Title, E::Style};
// What floats, aligned left or right.
inline constexpr E::Set kAlignFloats = {E::Img, E::Table};
} // namespace HtmlSets

// The engine's row for a lower-case name; an element it does not know is an
// inline one of its own (Unknown).
const THtmlElement &LookupElement(QStringView lowerName);
// Every element the engine knows, one row each, sorted by name.
std::span<const THtmlElement> KnownElements();

// ---------------------------------------------------------------- tokens

struct THtmlAttribute
{
    QString key;       // lower case, as the engine reads it
    QStringView value; // as written, without its quotes
    // Character references in the value: the engine decodes them, except
    // in a value in single quotes.
    bool decoded = true;
};

struct THtmlToken
{
    enum Kind {
        Text,         // [begin, end) of the page: text, references not decoded
        StartTag,     // name, attributes, selfClosing
        EndTag,       // name
        Skipped,      // a comment, a doctype, a processing instruction
        Unterminated, // a tag without its '>', which ends the page
        End
    };
    Kind kind = End;
    qsizetype begin = 0;
    qsizetype end = 0;
    // A tag's element, and its name in lower case when the engine does not
    // know it (the element is then the Unknown row).
    const THtmlElement *element = nullptr;
    QString name;
    QList<THtmlAttribute> attributes;
    // A '/' in the tag after its attributes: the element holds nothing.
    bool selfClosing = false;
    // Of a skipped token: a comment or doctype, after which the engine
    // skips spaces.
    bool declaration = false;
};

// Reads a page token by token as the engine does: a quote opens a word
// wherever the engine reads a word (a name, a key or a value), an attribute
// list ends at a key it cannot read, and the tag then runs to the next '>'.
// Unlike the engine, a '<' followed by no name, '/', '!' or '?' (spaces
// aside) is text: the engine would read a tag there that swallows what
// follows up to the next '>'.
class THtmlScanner
{
public:
    explicit THtmlScanner(QStringView html) : m_in(html) {}

    THtmlToken Next();
    qsizetype Position() const { return m_pos; }
    // Skips to `position`: what lies between is left out.
    void SkipTo(qsizetype position) { m_pos = position; }
    // Skips the spaces that follow, as the engine does after a comment or
    // doctype outside preformatted text.
    void SkipSpaces() { eatSpace(); }
    // Whether start tags come with their attributes (they are read past
    // all the same).
    void SetAttributesWanted(bool wanted) { m_attributesWanted = wanted; }

private:
    bool beginsMarkup(qsizetype at) const;
    THtmlToken markup();
    void eatSpace();
    // One word as the engine reads one; its text as written, and whether
    // its references are decoded.
    QStringView word(bool *decoded = nullptr);
    // The element named `name` (as written), and the name in lower case
    // in `t` when the element is not known.
    void resolveName(THtmlToken &t, QStringView name);
    // The rest of a tag up to its '>'; whether a '/' was seen on the way.
    bool finishTag();

    QStringView m_in;
    qsizetype m_pos = 0;
    qsizetype m_textEnd = -1; // where the last text found ends
    bool m_attributesWanted = true;
};

// ---------------------------------------------------------------- open elements

// The elements open where the reading is, outermost first, as the engine
// nests them.
template <typename Entry> class THtmlOpenElements
{
public:
    int Depth() const { return int(m_open.size()); }
    bool IsEmpty() const { return m_open.isEmpty(); }
    Entry &At(int index) { return m_open[index]; }
    const Entry &At(int index) const { return m_open[index]; }
    Entry &Top() { return m_open.last(); }
    const Entry &Top() const { return m_open.last(); }
    void Push(Entry entry)
    {
        const THtmlElement &e = *entry.element;
        // Inside a hidden element nothing is a block: it hides it.
        m_blockAt.append(e.isBlock() && m_hidden == 0 ? Depth() : (IsEmpty() ? -1 : m_blockAt.last()));
        ++m_count[e.id];
        m_hidden += e.isHidden() ? 1 : 0;
        m_open.append(std::move(entry));
    }
    Entry Pop()
    {
        --m_count[m_open.last().element->id];
        m_hidden -= m_open.last().element->isHidden() ? 1 : 0;
        m_blockAt.removeLast();
        return m_open.takeLast();
    }
    // How many elements of kind `id` are open.
    int Count(THtmlElement::Id id) const { return m_count[id]; }
    // How many open elements hide what they hold.
    int Hidden() const { return m_hidden; }

    // The innermost open element `which` answers yes for, or -1.
    template <typename Which> int InnermostWhere(Which which) const
    {
        for (int i = Depth(); i-- > 0;) {
            if (which(m_open[i]))
                return i;
        }
        return -1;
    }
    // The innermost open element of kind `id`, or -1.
    int Innermost(THtmlElement::Id id) const
    {
        return Count(id) == 0 ? -1 : InnermostWhere([id](const Entry &e) { return e.element->id == id; });
    }
    // A cell outside any table is put in a table and a row of its own made
    // where it is; a row outside any table, in a table of its own. A cell
    // in a table but outside its rows gets a row of its own in that table,
    // as a browser gives it (the engine makes another table there, in
    // which the rest of the page then goes on).
    bool NeedsTableAndRow(const THtmlElement &element) const
    {
        return element.id == THtmlElement::Td && Count(THtmlElement::Tr) == 0 && Count(THtmlElement::Table) == 0;
    }
    bool NeedsRow(const THtmlElement &element) const
    {
        return element.isCell() && Count(THtmlElement::Tr) == 0 && Count(THtmlElement::Table) > 0;
    }
    bool NeedsTable(const THtmlElement &element) const
    {
        return element.id == THtmlElement::Tr && Count(THtmlElement::Table) == 0;
    }
    // How many open elements stay open when `element` begins here (the
    // rest are closed first): the engine's choice of its parent, once the
    // table and row a cell or row needs are made.
    int ParentFor(const THtmlElement &element) const
    {
        int p = Depth(); // the number kept: the parent is at p - 1
        if (element.id == THtmlElement::P) {
            // A paragraph closes the inline elements of the paragraph it
            // is in; elsewhere it goes in where it is.
            const int block = IsEmpty() ? -1 : m_blockAt.last();
            if (block >= 0 && m_open[block].element->id == THtmlElement::P)
                p = block + 1;
        }
        if (p > 0 && element.isNotSelfNesting() && m_open[p - 1].element->id == element.id)
            --p;
        while (p > 0 && !element.allowedIn(m_open[p - 1].element->id))
            --p;
        return p;
    }

private:
    QList<Entry> m_open;
    QList<int> m_blockAt; // for each, the innermost block element at or around it
    std::array<int, THtmlElement::Var + 1> m_count{};
    int m_hidden = 0;
};

// ---------------------------------------------------------------- the page

// A page read token by token as the engine nests it: which elements begin
// and end, and where. Style sheets and scripts are elements like the others
// to it, markup in them included: one never closed ends where an element
// around it ends, or where an element begins that may not go in it. What
// becomes of the elements is the listener's.
class THtmlPageReading
{
public:
    // An element open in the page.
    struct Open
    {
        const THtmlElement *element;
        QString name; // of an element the engine does not know
        int id;       // the listener's, or 0
    };

    class Listener
    {
    public:
        // `element` begins, what it closes closed: the listener's id for
        // it, or 0. `holds`: it may hold something.
        virtual int Begins(const THtmlElement &element, const QString &name, const QList<THtmlAttribute> &attributes,
                           bool holds) = 0;
        // An end tag is about to close `closing` and what is inside it.
        virtual void EndTagCloses(const Open &closing) = 0;
        // `closed` has ended, by an end tag or by what began after it.
        virtual void Closed(const Open &closed) = 0;

    protected:
        ~Listener() = default;
    };

    // The reading follows the page's nesting this deep; deeper elements are
    // only counted.
    static constexpr int kDepth = 4096;

    explicit THtmlPageReading(Listener &listener) : m_listener(listener) {}

    void StartTag(const THtmlToken &t);
    void EndTag(const THtmlToken &t);

    const THtmlOpenElements<Open> &Elements() const { return m_open; }
    int Depth() const { return m_open.Depth(); }
    bool InStyleSheet() const { return m_open.Count(THtmlElement::Style) > 0; }
    bool InScript() const { return m_open.Count(THtmlElement::Script) > 0; }
    bool InPreformatted() const { return m_preDepth > 0; }

private:
    void open(const THtmlElement &element, const QString &name, const QList<THtmlAttribute> &attributes,
              bool selfClosing);
    // Closes the open elements beyond the first `keep`.
    void close(int keep);
    bool closesAnOpenElement(const THtmlToken &t) const;

    Listener &m_listener;
    THtmlOpenElements<Open> m_open;
    QHash<QString, int> m_openUnknown; // elements the engine does not know, open, by name
    int m_beyond = 0;                  // elements open beyond the reading's depth
    int m_preDepth = 0;
};
