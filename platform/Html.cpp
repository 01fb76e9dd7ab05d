#include "Html.h"

#include "FormReader.h"
#include "Streams.h"
#include "TextDecoding.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSet>

namespace {

// Laying out nested tables takes time exponential in their depth: 15 levels
// take half a second, 20 levels over ten.
constexpr int kMaxTableNesting = 8;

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
    setHtml(BreakLongRuns(LimitNesting(DecodeHtml(html), MaxNesting), MaxRun));
}

QString BreakLongRuns(const QString &html, int maxRun)
{
    QString out;
    out.reserve(html.size() + html.size() / maxRun + 1);
    bool inTag = false;
    int run = 0;
    for (const QChar c : html) {
        if (inTag) {
            inTag = c != u'>';
        } else if (c == u'<') {
            inTag = true;
            run = 0;
        } else if (c.isSpace()) {
            run = 0;
        } else if (++run > maxRun) {
            out += QChar(0x200B);
            run = 1;
        }
        out += c;
    }
    return out;
}

QString LimitNesting(const QString &html, int maxDepth)
{
    static const QSet<QString> uncounted = {
        // empty elements
        QStringLiteral("area"), QStringLiteral("base"), QStringLiteral("br"), QStringLiteral("col"),
        QStringLiteral("embed"), QStringLiteral("hr"), QStringLiteral("img"), QStringLiteral("input"),
        QStringLiteral("link"), QStringLiteral("meta"), QStringLiteral("param"), QStringLiteral("source"),
        QStringLiteral("track"), QStringLiteral("wbr"),
        // elements whose end tag may be left out
        QStringLiteral("p"), QStringLiteral("li"), QStringLiteral("dt"), QStringLiteral("dd"), QStringLiteral("tr"),
        QStringLiteral("td"), QStringLiteral("th"), QStringLiteral("option"), QStringLiteral("thead"),
        QStringLiteral("tbody"), QStringLiteral("tfoot"), QStringLiteral("colgroup"), QStringLiteral("html"),
        QStringLiteral("head"), QStringLiteral("body")};

    static const QSet<QString> tableParts = {
        QStringLiteral("tr"),      QStringLiteral("td"),    QStringLiteral("th"),
        QStringLiteral("thead"),   QStringLiteral("tbody"), QStringLiteral("tfoot"),
        QStringLiteral("caption"), QStringLiteral("col"),   QStringLiteral("colgroup")};

    QString out;
    out.reserve(html.size());
    int depth = 0;
    int tableDepth = 0;
    qsizetype pos = 0;
    const qsizetype size = html.size();
    while (pos < size) {
        const qsizetype open = html.indexOf(u'<', pos);
        if (open < 0) {
            out += QStringView(html).mid(pos);
            break;
        }
        out += QStringView(html).mid(pos, open - pos);
        const qsizetype close = html.indexOf(u'>', open);
        if (close < 0) {
            out += QStringView(html).mid(open);
            break;
        }
        const QStringView tag = QStringView(html).mid(open, close - open + 1);
        pos = close + 1;

        const bool closing = tag.size() > 2 && tag[1] == u'/';
        qsizetype nameStart = closing ? 2 : 1;
        qsizetype nameEnd = nameStart;
        while (nameEnd < tag.size() && (tag[nameEnd].isLetterOrNumber()))
            ++nameEnd;
        const QString name = tag.mid(nameStart, nameEnd - nameStart).toString().toLower();
        const bool counted = !name.isEmpty() && !name[0].isDigit() && !uncounted.contains(name)
                             && !(tag.size() > 2 && tag[tag.size() - 2] == u'/');
        const bool table = name == QLatin1String("table");
        if (tableDepth > kMaxTableNesting && tableParts.contains(name)) {
            // The rows and cells of a table that was left out go with it.
        } else if (!counted) {
            out += tag;
        } else if (closing) {
            if (depth <= maxDepth && (!table || tableDepth <= kMaxTableNesting))
                out += tag;
            depth = std::max(0, depth - 1);
            if (table)
                tableDepth = std::max(0, tableDepth - 1);
        } else {
            ++depth;
            tableDepth += table ? 1 : 0;
            if (depth <= maxDepth && (!table || tableDepth <= kMaxTableNesting))
                out += tag;
        }
    }
    return out;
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
