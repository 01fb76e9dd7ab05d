#include "platform/Html.h"

#include "platform/FormReader.h"
#include "platform/Page.h"
#include "platform/Streams.h"
#include "platform/TextDecoding.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// A press and release at most this far apart, in each direction, is a tap.
constexpr int kTapSlop = 3;

bool is(const QString &name, const char *candidate)
{
    return name.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0;
}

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
// behind it.
void useFixedFamily(QTextDocument &document, const QString &family)
{
    QTextCursor cursor(&document);
    QTextCharFormat fixed;
    fixed.setFontFamilies(QStringList{family, QStringLiteral("monospace")});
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
}

} // namespace

// ---------------------------------------------------------------- TIpHtml

TIpHtml::TIpHtml(QObject *parent) : QTextDocument(parent)
{
    setUndoRedoEnabled(false);
}

void TIpHtml::LoadFromStream(TMemoryStream &stream)
{
    LoadFromBytes(stream.ReadToEnd());
}

void TIpHtml::LoadFromBytes(QByteArrayView html)
{
    TShapedPage page = ShapePage(DecodeHtml(html));
    m_cut = page.Cut;
    setHtml(page.Html);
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
}

void TIpHtmlPanel::SetHtml(TIpHtml *document)
{
    if (!document || document == m_document)
        return;
    TIpHtml *previous = m_document;
    document->setParent(this);
    if (!m_fixedTypeface.isEmpty())
        useFixedFamily(*document, m_fixedTypeface);
    document->setDefaultFont(defaultFont());
    m_document = document;
    setDocument(document);
    delete previous;
    moveCursor(QTextCursor::Start);
}

QFont TIpHtmlPanel::defaultFont() const
{
    QFont font = QApplication::font();
    if (!is(m_defaultTypeFace, "default") && !m_defaultTypeFace.isEmpty())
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
        if (!event->isAutoRepeat())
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
    QString text;
    if (is(name, "FixedTypeface") || is(name, "DefaultTypeFace")) {
        if (!ValueToString(value, &text))
            return TPropResult::WrongKind;
        (is(name, "FixedTypeface") ? m_fixedTypeface : m_defaultTypeFace) = text;
        return TPropResult::Done;
    }
    if (is(name, "DefaultFontSize")) {
        int n = 0;
        if (!ValueToInt(value, &n) || n <= 0)
            return TPropResult::WrongKind;
        m_defaultFontSize = n;
        return TPropResult::Done;
    }
    if (is(name, "FlagErrors")) {
        // The page is read leniently and nothing reports its errors, so only
        // False can be honoured.
        bool flag = false;
        if (!ValueToBool(value, &flag))
            return TPropResult::WrongKind;
        return flag ? TPropResult::Unsupported : TPropResult::Done;
    }
    if (name.startsWith(QLatin1String("PrintSettings.Margin"), Qt::CaseInsensitive)) {
        // Print margins are checked and dropped: the panel has no print
        // command, so there is nothing for them to change.
        double margin = 0;
        const QString side = name.mid(20);
        if (!is(side, "Left") && !is(side, "Top") && !is(side, "Right") && !is(side, "Bottom"))
            return TPropResult::Unknown;
        return ValueToDecimal(value, &margin) ? TPropResult::Done : TPropResult::WrongKind;
    }
    return SetControlProperty(this, name, value);
}
