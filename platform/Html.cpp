#include "Html.h"

#include "FormReader.h"
#include "Streams.h"
#include "TextDecoding.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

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

} // namespace

// ---------------------------------------------------------------- TIpHtml

TIpHtml::TIpHtml(QObject *parent) : QTextDocument(parent)
{
    setDefaultStyleSheet(QStringLiteral("pre, code, tt, kbd, samp { font-family: \"Courier New\", monospace; }"));
}

void TIpHtml::LoadFromStream(TMemoryStream &stream)
{
    LoadFromBytes(stream.ReadToEnd());
}

void TIpHtml::LoadFromBytes(QByteArrayView html)
{
    setHtml(DecodeHtml(html));
}

QVariant TIpHtml::loadResource(int type, const QUrl &)
{
    ++m_refused;
    return refusedResource(type);
}

// ---------------------------------------------------------------- TIpHtmlPanel

TIpHtmlPanel::TIpHtmlPanel(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
}

TIpHtmlPanel::~TIpHtmlPanel() = default;

void TIpHtmlPanel::SetHtml(TIpHtml *document)
{
    TIpHtml *previous = m_document;
    document->setParent(this);
    m_document = document;
    applyFonts();
    setDocument(document);
    if (previous && previous != document)
        delete previous;
}

void TIpHtmlPanel::applyFonts()
{
    if (!m_document)
        return;
    QFont font = QApplication::font();
    if (!is(m_defaultTypeFace, "default") && !m_defaultTypeFace.isEmpty())
        font.setFamilies({m_defaultTypeFace});
    if (m_defaultFontSize > 0)
        font.setPointSize(m_defaultFontSize);
    m_document->setDefaultFont(font);
}

QVariant TIpHtmlPanel::loadResource(int type, const QUrl &)
{
    return refusedResource(type);
}

void TIpHtmlPanel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    m_pressPos = event->position().toPoint();
    m_pressOnLink = event->button() == Qt::LeftButton && !anchorAt(m_pressPos).isEmpty();
    QTextBrowser::mousePressEvent(event);
}

void TIpHtmlPanel::mouseReleaseEvent(QMouseEvent *event)
{
    QTextBrowser::mouseReleaseEvent(event);
    if (!m_pressed)
        return;
    m_pressed = false;
    const QPoint pos = event->position().toPoint();
    const bool onLink = m_pressOnLink || (event->button() == Qt::LeftButton && !anchorAt(pos).isEmpty());
    const QPoint moved = pos - m_pressPos;
    if (!onLink && std::abs(moved.x()) <= kTapSlop && std::abs(moved.y()) <= kTapSlop)
        Q_EMIT OnClick(this);
}

TPropResult TIpHtmlPanel::SetProperty(const QString &name, const TFormValue &value)
{
    QString text;
    if (is(name, "FixedTypeface") || is(name, "DefaultTypeFace")) {
        if (!ValueToString(value, &text))
            return TPropResult::WrongKind;
        (is(name, "FixedTypeface") ? m_fixedTypeface : m_defaultTypeFace) = text;
        applyFonts();
        return TPropResult::Done;
    }
    if (is(name, "DefaultFontSize")) {
        int n = 0;
        if (!ValueToInt(value, &n) || n <= 0)
            return TPropResult::WrongKind;
        m_defaultFontSize = n;
        applyFonts();
        return TPropResult::Done;
    }
    if (is(name, "FlagErrors")) {
        return ValueToBool(value, &m_flagErrors) ? TPropResult::Done : TPropResult::WrongKind;
    }
    if (name.startsWith(QLatin1String("PrintSettings.Margin"), Qt::CaseInsensitive)) {
        // Print margins: the panel never prints.
        double margin = 0;
        const QString side = name.mid(20);
        if (!is(side, "Left") && !is(side, "Top") && !is(side, "Right") && !is(side, "Bottom"))
            return TPropResult::Unknown;
        return ValueToDecimal(value, &margin) ? TPropResult::Done : TPropResult::WrongKind;
    }
    return SetControlProperty(this, name, value);
}
