#include "platform/page/HtmlReading.h"

#include "platform/base/Strings.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

using E = THtmlElement;
using D = THtmlDisplay;

// Each element the engine knows, sorted by name: how the engine shows it
// (its display modes say what makes blocks in its documents, not what a
// browser would: an address is inline there, html and a table's rows are
// not blocks), its traits, and the elements it may go right inside.
constexpr THtmlTrait kBlock = THtmlTrait(kBreaksPiece | kSeamMargins);
constexpr std::uint16_t kListTraits = kList | kBlock | kEndMargin;
constexpr THtmlElement::Set kDl = {E::Dl};
constexpr THtmlElement::Set kTr = {E::Tr};
constexpr THtmlElement::Set kNotInHead = THtmlElement::Set::all() - THtmlElement::Set{E::Head};
constexpr THtmlElement kElements[] = {
    {"a", E::A, D::Inline},
    {"address", E::Address, D::Inline},
    {"b", E::B, D::Inline},
    {"big", E::Big, D::Inline},
    {"blockquote", E::Blockquote, D::Block, kBlock},
    // The body begins no block of its own.
    {"body", E::Body, D::Block, kSeamMargins, kNotInHead},
    {"br", E::Br, D::Inline, kVoid | kCostsALine},
    {"caption", E::Caption, D::Block, kTablePart | kBlock, HtmlSets::kTableOnly},
    {"center", E::Center, D::Block, kBlock},
    {"cite", E::Cite, D::Inline},
    {"code", E::Code, D::Inline},
    {"dd", E::Dd, D::Block, kBlock, kDl},
    {"dfn", E::Dfn, D::Inline},
    {"div", E::Div, D::Block, kBlock},
    {"dl", E::Dl, D::Block, kBlock | kEndMargin},
    {"dt", E::Dt, D::Block, kBlock, kDl},
    {"em", E::Em, D::Inline},
    {"font", E::Font, D::Inline},
    {"h1", E::H1, D::Block, kBlock},
    {"h2", E::H2, D::Block, kBlock},
    {"h3", E::H3, D::Block, kBlock},
    {"h4", E::H4, D::Block, kBlock},
    {"h5", E::H5, D::Block, kBlock},
    {"h6", E::H6, D::Block, kBlock},
    {"head", E::Head, D::None},
    // At the start of a piece a rule would take the look of the block that
    // the elements opened again make: no piece ends before one.
    {"hr", E::Hr, D::Block, kVoid | kSeamMargins},
    {"html", E::Html, D::Inline},
    {"i", E::I, D::Inline},
    {"img", E::Img, D::Inline, kVoid | kCostsALine},
    {"kbd", E::Kbd, D::Inline},
    {"li", E::Li, D::Block, kNotSelfNesting | kBlock},
    {"link", E::Link, D::None, kNeverWritten},
    {"meta", E::Meta, D::None, kVoid | kNeverWritten},
    {"nobr", E::Nobr, D::Inline},
    {"ol", E::Ol, D::Block, kListTraits},
    {"p", E::P, D::Block, kNotSelfNesting | kBlock},
    {"pre", E::Pre, D::Block, kPreformatted | kBlock},
    {"qt", E::Body, D::Block, kSeamMargins, kNotInHead},
    {"s", E::S, D::Inline},
    {"samp", E::Samp, D::Inline},
    {"script", E::Script, D::None, kNeverWritten},
    {"small", E::Small, D::Inline},
    {"span", E::Span, D::Inline},
    {"strong", E::Strong, D::Inline},
    {"style", E::Style, D::None},
    {"sub", E::Sub, D::Inline},
    {"sup", E::Sup, D::Inline},
    {"table", E::Table, D::Table, kHoldsTableParts | kBlock | kEndMargin},
    {"tbody", E::Tbody, D::Table, kTablePart | kHoldsTableParts, HtmlSets::kTableOnly},
    // A cell ended and begun again at a seam is a new cell: its margins
    // stay (the engine gives cells none, and drops the borders a style
    // sheet gives a cell with a style attribute).
    {"td", E::Td, D::Block, kCell | kTablePart | kBreaksPiece, kTr},
    {"tfoot", E::Tfoot, D::Table, kTablePart | kHoldsTableParts, HtmlSets::kTableOnly},
    {"th", E::Th, D::Block, kCell | kTablePart | kBreaksPiece, kTr},
    {"thead", E::Thead, D::Table, kTablePart | kHoldsTableParts, HtmlSets::kTableOnly},
    {"title", E::Title, D::None},
    {"tr", E::Tr, D::Table, kTablePart | kHoldsTableParts | kBreaksPiece, HtmlSets::kRowParents},
    {"tt", E::Tt, D::Inline},
    {"u", E::U, D::Inline},
    {"ul", E::Ul, D::Block, kListTraits},
    {"var", E::Var, D::Inline},
};
constexpr THtmlElement kUnknown = {"", E::Unknown, D::Inline};

static_assert(std::is_sorted(std::begin(kElements), std::end(kElements),
                             [](const THtmlElement &a, const THtmlElement &b) {
                                 return std::string_view(a.name) < std::string_view(b.name);
                             }));

// The engine's test for a space between the parts of a tag.
bool isTagSpace(QChar c)
{
    return c.isSpace() && c != QChar::ParagraphSeparator;
}

} // namespace

namespace {

// A known name packed into a number, six bits a character: names are at
// most ten lower-case letters and digits. 0 for any other name.
template <typename Char> std::uint64_t packedName(const Char *name, std::size_t size)
{
    if (size == 0 || size > 10)
        return 0;
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = char16_t(name[i]);
        std::uint64_t code = 0;
        if (c >= u'a' && c <= u'z')
            code = c - u'a' + 1;
        else if (c >= u'0' && c <= u'9')
            code = c - u'0' + 27;
        else
            return 0;
        key = key << 6 | code;
    }
    return key;
}

} // namespace

std::span<const THtmlElement> KnownElements()
{
    return kElements;
}

const THtmlElement &LookupElement(QStringView lowerName)
{
    struct Row
    {
        std::uint64_t key;
        const THtmlElement *element;
    };
    static const auto rows = [] {
        std::array<Row, std::size(kElements)> out{};
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = {packedName(kElements[i].name, std::strlen(kElements[i].name)), &kElements[i]};
        std::sort(out.begin(), out.end(), [](const Row &a, const Row &b) { return a.key < b.key; });
        return out;
    }();
    const std::uint64_t key = packedName(lowerName.utf16(), std::size_t(lowerName.size()));
    if (key == 0)
        return kUnknown;
    const auto at =
        std::lower_bound(rows.begin(), rows.end(), key, [](const Row &r, std::uint64_t k) { return r.key < k; });
    return at != rows.end() && at->key == key ? *at->element : kUnknown;
}

// ---------------------------------------------------------------- THtmlScanner

THtmlToken THtmlScanner::Next()
{
    const qsizetype size = m_in.size();
    if (m_pos >= size)
        return {};
    const qsizetype start = m_pos;
    qsizetype at = m_pos;
    if (m_pos < m_textEnd) {
        // The rest of a text that was left part-way ends where it did.
        at = m_textEnd;
    } else {
        while (at < size) {
            at = m_in.indexOf(u'<', at);
            if (at < 0) {
                at = size;
                break;
            }
            if (beginsMarkup(at))
                break;
            ++at;
        }
    }
    if (at > start) {
        m_pos = at;
        m_textEnd = at;
        THtmlToken text;
        text.kind = THtmlToken::Text;
        text.begin = start;
        text.end = at;
        return text;
    }
    return markup();
}

bool THtmlScanner::beginsMarkup(qsizetype at) const
{
    ++at;
    while (at < m_in.size() && isTagSpace(m_in[at]))
        ++at;
    if (at >= m_in.size())
        return false;
    const QChar c = m_in[at];
    return TextUtil::IsAsciiLetter(c) || c == u'/' || c == u'!' || c == u'?';
}

void THtmlScanner::eatSpace()
{
    while (m_pos < m_in.size() && isTagSpace(m_in[m_pos]))
        ++m_pos;
}

QStringView THtmlScanner::word(bool *decoded)
{
    const qsizetype size = m_in.size();
    if (decoded)
        *decoded = true;
    if (m_pos < size && (m_in[m_pos] == u'"' || m_in[m_pos] == u'\'')) {
        const QChar quote = m_in[m_pos];
        const qsizetype begin = ++m_pos;
        qsizetype at = begin;
        // In single quotes a quote after a backslash does not end the word,
        // and references stay as written.
        while (at < size && !(m_in[at] == quote && (quote == u'"' || at == begin || m_in[at - 1] != u'\\')))
            ++at;
        m_pos = std::min(size, at + 1);
        if (decoded)
            *decoded = quote == u'"';
        return m_in.mid(begin, at - begin);
    }
    const qsizetype begin = m_pos;
    while (m_pos < size) {
        const QChar c = m_in[m_pos];
        if (c == u'>' || c == u'<' || c == u'=' || c.isSpace()
            || (c == u'/' && m_pos + 1 < size && m_in[m_pos + 1] == u'>'))
            break;
        ++m_pos;
    }
    return m_in.mid(begin, m_pos - begin);
}

void THtmlScanner::resolveName(THtmlToken &t, QStringView name)
{
    // Every known name is short and plain: lowered in place, without a
    // string of its own.
    constexpr qsizetype kLongest = 12;
    if (name.size() <= kLongest) {
        char16_t lower[kLongest];
        bool plain = true;
        for (qsizetype i = 0; i < name.size() && plain; ++i) {
            const char16_t c = name[i].unicode();
            plain = c < 128;
            lower[i] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
        }
        if (plain) {
            t.element = &LookupElement(QStringView(lower, name.size()));
            if (t.element->id != THtmlElement::Unknown)
                return;
        }
    }
    t.element = &LookupElement(u"");
    t.name = name.toString().toLower();
}

bool THtmlScanner::finishTag()
{
    bool slash = false;
    while (m_pos < m_in.size() && m_in[m_pos] != u'>') {
        slash = slash || m_in[m_pos] == u'/';
        ++m_pos;
    }
    ++m_pos;
    return slash;
}

THtmlToken THtmlScanner::markup()
{
    const qsizetype size = m_in.size();
    THtmlToken t;
    t.begin = m_pos;
    ++m_pos;
    eatSpace();
    const QChar kind = m_in[m_pos];
    if (kind == u'!' || kind == u'?') {
        const bool comment = m_in.mid(m_pos + 1, 2) == QLatin1StringView("--");
        const qsizetype close = comment ? m_in.indexOf(u"-->", m_pos + 3) : m_in.indexOf(u'>', m_pos);
        m_pos = close < 0 ? size : close + (comment ? 3 : 1);
        t.kind = THtmlToken::Skipped;
        t.declaration = kind == u'!';
        t.end = m_pos;
        return t;
    }
    if (kind == u'/') {
        ++m_pos;
        resolveName(t, word().trimmed());
        finishTag();
        t.kind = m_pos > size ? THtmlToken::Unterminated : THtmlToken::EndTag;
        m_pos = std::min(m_pos, size);
        t.end = m_pos;
        return t;
    }
    resolveName(t, word());
    // Attributes only after a space: "<b/x>" is an element named "b/x".
    if (m_pos < size && m_in[m_pos].isSpace()) {
        while (m_pos < size) {
            eatSpace();
            if (m_pos >= size || m_in[m_pos] == u'>' || m_in[m_pos] == u'/')
                break;
            const QStringView key = word();
            if (key.isEmpty())
                break; // the rest of the tag is passed over
            THtmlAttribute attribute;
            if (m_attributesWanted)
                attribute.key = key.toString().toLower();
            eatSpace();
            attribute.value = QStringView(u"1"); // a key alone
            if (m_pos < size && m_in[m_pos] == u'=') {
                ++m_pos;
                eatSpace();
                attribute.value = word(&attribute.decoded);
            }
            if (m_attributesWanted && !attribute.value.isEmpty())
                t.attributes.append(std::move(attribute));
        }
    }
    t.selfClosing = finishTag();
    t.kind = m_pos > size ? THtmlToken::Unterminated : THtmlToken::StartTag;
    m_pos = std::min(m_pos, size);
    t.end = m_pos;
    return t;
}

// ---------------------------------------------------------------- the page

void THtmlPageReading::StartTag(const THtmlToken &t)
{
    using E = THtmlElement;
    const THtmlElement &element = *t.element;
    // A link element would hide all that follows an unclosed one; one meta
    // element switches the engine's white space rules: both left out.
    if (element.id == E::Meta || element.id == E::Link)
        return;
    if (m_open.NeedsTableAndRow(element)) {
        open(LookupElement(u"table"), QStringLiteral("table"), {}, false);
        open(LookupElement(u"tr"), QStringLiteral("tr"), {}, false);
    } else if (m_open.NeedsTable(element)) {
        open(LookupElement(u"table"), QStringLiteral("table"), {}, false);
    } else if (m_open.NeedsRow(element)) {
        open(LookupElement(u"tr"), QStringLiteral("tr"), {}, false);
    }
    open(element, t.name, t.attributes, t.selfClosing);
}

void THtmlPageReading::open(const THtmlElement &element, const QString &name, const QList<THtmlAttribute> &attributes,
                            bool selfClosing)
{
    const bool holds = !element.mayNotHaveChildren() && !selfClosing;
    if (m_beyond > 0 || m_open.Depth() >= kDepth) {
        m_beyond += holds ? 1 : 0;
        return;
    }
    close(m_open.ParentFor(element));
    const int id = m_listener.Begins(element, name, attributes, holds);
    if (!holds)
        return;
    const bool known = element.id != THtmlElement::Unknown;
    m_open.Push({&element, known ? QString() : name, id});
    if (!known)
        ++m_openUnknown[name];
    m_preDepth += element.isPreformatted() ? 1 : 0;
}

void THtmlPageReading::close(int keep)
{
    while (m_open.Depth() > keep) {
        const Open closed = m_open.Pop();
        if (closed.element->id == THtmlElement::Unknown && --m_openUnknown[closed.name] == 0)
            m_openUnknown.remove(closed.name);
        m_preDepth -= closed.element->isPreformatted() ? 1 : 0;
        m_listener.Closed(closed);
    }
}

bool THtmlPageReading::closesAnOpenElement(const THtmlToken &t) const
{
    return t.element->id != THtmlElement::Unknown ? m_open.Count(t.element->id) > 0 : m_openUnknown.contains(t.name);
}

void THtmlPageReading::EndTag(const THtmlToken &t)
{
    if (m_beyond > 0) {
        // What is open past the depth is only counted. The end of a hidden
        // element open within it (a script, a style sheet) closes it and
        // all past the depth: what follows would stay hidden otherwise.
        if (!t.element->isHidden() || !closesAnOpenElement(t)) {
            --m_beyond;
            return;
        }
        m_beyond = 0;
    }
    // The end tag closes the innermost open element of its name, and what
    // is open inside it, even out of a table; one that closes nothing is
    // passed over.
    if (!closesAnOpenElement(t))
        return;
    const THtmlElement &element = *t.element;
    const bool known = element.id != THtmlElement::Unknown;
    const int at =
        m_open.InnermostWhere([&](const Open &o) { return known ? o.element == &element : o.name == t.name; });
    if (at < 0)
        return;
    m_listener.EndTagCloses(m_open.At(at));
    close(at);
}
