#include "platform/panel/Html.h"

#include "platform/panel/ContinuedLists.h"
#include "platform/panel/ContinuedTables.h"

#include "platform/controls/FormReader.h"
#include "platform/controls/Keys.h"
#include "platform/page/Page.h"
#include "platform/base/Streams.h"
#include "platform/base/Strings.h"
#include "platform/base/TextDecoding.h"

#include <QApplication>
#include <QHideEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>

namespace {

// A press and release at most this far apart, in each direction, is a tap.
constexpr int kTapSlop = 3;

QVariant refusedResource(int type)
{
    // The text engine reads a file by itself when it is handed no image, so
    // every image is answered with an empty one-pixel picture.
    if (type == QTextDocument::ImageResource) {
        static const QImage blank = [] {
            QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            return image;
        }();
        return blank;
    }
    if (type == QTextDocument::StyleSheetResource)
        return QString();
    return QByteArray();
}

// Fixed-pitch text (pre, code, tt, kbd, samp, and whatever the page puts in
// the generic monospace face) in `family`, with the system's monospace face
// behind it. One edit: the layout hears of it once.
void useFixedFamily(QTextDocument &document, const QString &family)
{
    QTextCursor cursor(&document);
    QTextCharFormat fixed;
    fixed.setFontFamilies(QStringList{family, QStringLiteral("monospace")});
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().fontFamilies().toStringList().value(0) != QLatin1String("monospace"))
                continue;
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(fixed);
        }
    }
    cursor.endEditBlock();
}

} // namespace

// ---------------------------------------------------------------- TIpHtml

TIpHtml::TIpHtml(QObject *parent) : QTextDocument(parent)
{
    setUndoRedoEnabled(false);
}

TIpHtml::~TIpHtml() = default;

void TIpHtml::LoadFromStream(TMemoryStream &stream)
{
    LoadFromBytes(stream.ReadToEnd());
}

void TIpHtml::LoadFromBytes(QByteArrayView html)
{
    m_rest = std::make_unique<TPageShaper>(DecodeHtml(html), m_bounds);
    const QString first = m_rest->NextPiece();
    takeColours();
    setHtml(first);
    pieceTaken();
}

bool TIpHtml::AddNextPiece()
{
    if (!m_rest)
        return false;
    const QString piece = m_rest->NextPiece();
    takeColours();
    appendPiece(piece);
    pieceTaken();
    return true;
}

// The body's colours, which the engine ignores: the text's for the panel,
// the links' as a rule of the document's own style sheet, which the page's
// style sheets override.
void TIpHtml::takeColours()
{
    if (!m_textColour.isValid() && !m_rest->TextColour().isEmpty())
        m_textColour = QColor::fromString(m_rest->TextColour());
    const QColor link = QColor::fromString(m_rest->LinkColour());
    if (link.isValid() && defaultStyleSheet().isEmpty())
        setDefaultStyleSheet(QLatin1StringView("a:link { color: ") + link.name() + QLatin1StringView(" }"));
}

void TIpHtml::pieceTaken()
{
    m_cut = m_rest->Cut();
    if (m_rest->AtEnd())
        m_rest.reset();
}

void TIpHtml::AddRest()
{
    while (AddNextPiece()) {
    }
}

void TIpHtml::DropRest()
{
    m_rest.reset();
}

void TIpHtml::SetFixedFamily(const QString &family)
{
    m_fixedFamily = family;
    if (!family.isEmpty())
        useFixedFamily(*this, family);
}

// A piece parsed on its own joins the page as new blocks. The text engine
// merges the first block of what it inserts into the block at the cursor,
// with that block's format, so the piece gets a block of its own format
// first; a piece that begins with a list or a table makes its own.
void TIpHtml::appendPiece(const QString &html)
{
    TIpHtml part;
    part.setDefaultStyleSheet(defaultStyleSheet());
    part.setHtml(html);
    m_refused += part.m_refused;
    // The page's background comes with its body, which may come late.
    const QTextFrameFormat partFrame = part.rootFrame()->frameFormat();
    QTextFrameFormat frame = rootFrame()->frameFormat();
    if (partFrame.hasProperty(QTextFormat::BackgroundBrush) && partFrame.background() != frame.background()) {
        frame.setBackground(partFrame.background());
        rootFrame()->setFrameFormat(frame);
    }
    if (!m_fixedFamily.isEmpty())
        useFixedFamily(part, m_fixedFamily);
    QTextCursor all(&part);
    all.select(QTextCursor::Document);
    const QTextBlock first = part.begin();
    const bool list = first.textList() != nullptr;
    const bool table = QTextCursor(first).currentTable()
                       || (first.length() == 1 && first.next().isValid() && QTextCursor(first.next()).currentTable());

    const QList<TContinuedTable> linedUp = LineUpContinuedTables(*this, part, m_rest ? m_rest->TablesGoingOn() : 0);
    const int firstBlock = blockCount();
    QTextCursor end(this);
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    if (list)
        end.insertBlock(QTextBlockFormat(), first.charFormat());
    else if (!table)
        end.insertBlock(first.blockFormat(), first.charFormat());
    const int mark = end.position();
    end.insertFragment(QTextDocumentFragment(all));
    if (list) {
        // The list began a block of its own after the empty one.
        QTextCursor empty(this);
        empty.setPosition(mark);
        if (empty.block().length() == 1)
            empty.deletePreviousChar();
    }
    JoinContinuedLists(*this, firstBlock - 1, m_bounds.MaxJoinedListItems + m_bounds.MaxListItems);
    end.endEditBlock();
    if (!linedUp.isEmpty())
        SettleContinuedTables(*this, mark, linedUp);
}

QVariant TIpHtml::loadResource(int type, const QUrl &)
{
    ++m_refused;
    return refusedResource(type);
}

// ---------------------------------------------------------------- TIpHtmlPanel

TIpHtmlPanel::TIpHtmlPanel(QWidget *parent) : QTextEdit(parent)
{
    setReadOnly(true);
    // Text can be selected (and copied) with the pointer; the keys scroll.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setUndoRedoEnabled(false);
    setAccessibleName(QStringLiteral("Web page"));
    m_ownPalette = palette();
    WatchKeyReleases();
    // One piece of a page at each turn of the event loop.
    m_grow.setInterval(0);
    connect(&m_grow, &QTimer::timeout, this, &TIpHtmlPanel::grow);
}

void TIpHtmlPanel::SetHtml(TIpHtml *document)
{
    if (!document || document == m_document)
        return;
    TIpHtml *previous = m_document;
    document->setParent(this);
    document->SetFixedFamily(m_fixedTypeface);
    document->setDefaultFont(defaultFont());
    QPalette colours = m_ownPalette;
    if (document->TextColour().isValid())
        colours.setColor(QPalette::Text, document->TextColour());
    setPalette(colours);
    m_document = document;
    setDocument(document);
    delete previous;
    moveCursor(QTextCursor::Start);
    if (document->Whole())
        m_grow.stop();
    else
        m_grow.start();
}

void TIpHtmlPanel::grow()
{
    if (!m_document || !m_document->AddNextPiece()) {
        m_grow.stop();
        return;
    }
    if (m_document->Whole())
        m_grow.stop();
}

void TIpHtmlPanel::hideEvent(QHideEvent *event)
{
    // Hidden by the program (not by the window going away on the screen):
    // the page is left, and what it had still to add goes.
    if (!event->spontaneous() && m_document) {
        m_grow.stop();
        m_document->DropRest();
    }
    QTextEdit::hideEvent(event);
}

QFont TIpHtmlPanel::defaultFont() const
{
    QFont font = QApplication::font();
    if (!TextUtil::IsName(m_defaultTypeFace, "default") && !m_defaultTypeFace.isEmpty())
        font.setFamilies({m_defaultTypeFace});
    if (m_defaultFontSize > 0)
        font.setPointSize(m_defaultFontSize);
    return font;
}

void TIpHtmlPanel::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Only a fresh press asks: a held key would ask again the moment the
        // dialog closes.
        event->accept();
        if (!IsKeyRepeat(event))
            Q_EMIT OnClick(this);
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void TIpHtmlPanel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    m_pressPos = event->position().toPoint();
    m_pressOnLink = event->button() == Qt::LeftButton && !anchorAt(m_pressPos).isEmpty();
    QTextEdit::mousePressEvent(event);
}

void TIpHtmlPanel::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    if (!m_pressed)
        return;
    m_pressed = false;
    const QPoint pos = event->position().toPoint();
    const bool onLink = m_pressOnLink || (event->button() == Qt::LeftButton && !anchorAt(pos).isEmpty());
    const QPoint moved = pos - m_pressPos;
    if (!onLink && std::abs(moved.x()) <= kTapSlop && std::abs(moved.y()) <= kTapSlop)
        Q_EMIT OnClick(this);
}

void TIpHtmlPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a quick double tap is a press like any other.
    mousePressEvent(event);
}

TPropResult TIpHtmlPanel::SetProperty(const QString &name, const TFormValue &value)
{
    // Print margins are checked and dropped: the panel has no print command,
    // so there is nothing for them to change.
    static const auto margin = [](TIpHtmlPanel &, const TFormValue &v) { return Take(DecimalValue(v), [](double) {}); };
    static const TPropertySetter<TIpHtmlPanel> properties[] = {
        {"FixedTypeface",
         [](TIpHtmlPanel &p, const TFormValue &v) {
             return Take(StringValue(v), [&](const QString &face) { p.m_fixedTypeface = face; });
         }},
        {"DefaultTypeFace",
         [](TIpHtmlPanel &p, const TFormValue &v) {
             return Take(StringValue(v), [&](const QString &face) { p.m_defaultTypeFace = face; });
         }},
        {"DefaultFontSize",
         [](TIpHtmlPanel &p, const TFormValue &v) {
             const std::optional<int> size = IntValue(v);
             return Take(size && *size > 0 ? size : std::nullopt, [&](int n) { p.m_defaultFontSize = n; });
         }},
        // The page is read leniently and nothing reports its errors, so only
        // False can be honoured.
        {"FlagErrors",
         [](TIpHtmlPanel &, const TFormValue &v) {
             return Take(BoolValue(v), [](bool on) { return on ? TPropResult::Unsupported : TPropResult::Done; });
         }},
        {"PrintSettings.MarginLeft", margin},
        {"PrintSettings.MarginTop", margin},
        {"PrintSettings.MarginRight", margin},
        {"PrintSettings.MarginBottom", margin},
    };
    return SetControlFromTable(properties, *this, name, value);
}

#include "moc_Html.cpp"
