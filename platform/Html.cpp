#include "platform/Html.h"

#include "platform/FormReader.h"
#include "platform/Streams.h"
#include "platform/TextDecoding.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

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

// ---------------------------------------------------------------- page thread

namespace {

// The thread on which shown pages are laid out and painted. A layout keeps
// the font engines of the thread that made it, and a thread's engines go
// when the thread ends; so a page is laid out, drawn and hit-tested on one
// thread that lasts as long as the application, and the panel shows
// pictures of it. Laying out a page of megabytes takes seconds, which the
// window spends handling messages.
class PageThread
{
public:
    static QObject *context()
    {
        static PageThread *instance = [] {
            auto *made = new PageThread;
            qAddPostRoutine([] { instance->stop(); });
            return made;
        }();
        return instance->m_running ? instance->m_context : nullptr;
    }

private:
    PageThread()
    {
        m_thread.setObjectName(QStringLiteral("page"));
        m_context->moveToThread(&m_thread);
        m_thread.start();
        m_running = true;
    }
    void stop()
    {
        m_running = false;
        m_thread.quit();
        m_thread.wait();
    }

    QThread m_thread;
    QObject *m_context = new QObject;
    bool m_running = false;
};

} // namespace

void RunOnPageThread(const std::function<void()> &work)
{
    QObject *context = PageThread::context();
    if (!context || QThread::currentThread() == context->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
}

namespace {

// Runs `work` on the page thread while this thread goes on handling
// messages.
void awaitOnPageThread(const std::function<void()> &work)
{
    QObject *context = PageThread::context();
    if (!context) {
        work();
        return;
    }
    QEventLoop wait;
    std::atomic<bool> done{false};
    QPointer<QEventLoop> waiting(&wait);
    QMetaObject::invokeMethod(
        context,
        [&work, &done, waiting] {
            work();
            done = true;
            QMetaObject::invokeMethod(waiting, &QEventLoop::quit, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    while (!done)
        wait.exec();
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

// Runs `work` on a thread of its own while this one goes on handling
// messages (the clock keeps ticking); the document lives on that thread
// meanwhile and comes back when the work is done. Documents and fonts may be
// used on any thread, one thread at a time.
template <class Work> void TIpHtml::runAway(Work work)
{
    Q_ASSERT(!parent());
    QThread *home = thread();
    std::unique_ptr<QThread> worker(QThread::create([this, &work, home] {
        work();
        moveToThread(home);
    }));
    moveToThread(worker.get());
    QEventLoop wait;
    QObject::connect(worker.get(), &QThread::finished, &wait, &QEventLoop::quit);
    worker->start();
    if (!worker->isFinished())
        wait.exec();
    worker->wait();
}

void TIpHtml::LoadFromBytes(QByteArrayView html)
{
    // Parsing a page of megabytes takes seconds.
    const QByteArray bytes = html.toByteArray();
    runAway([this, &bytes] {
        setHtml(BreakLongRuns(LimitStyleSheets(LimitNesting(DecodeHtml(bytes), MaxNesting), MaxStyleWork), MaxRun));
        SplitLongBlocks(*this, MaxBlock);
    });
}

void TIpHtml::LayOut(const QFont &font, const QString &fixedFamily, qreal width, qreal narrowWidth, qreal height)
{
    // Fixed-pitch text (pre, code, tt, kbd, samp, and whatever the page puts
    // in the generic monospace face) in the fixed face, with the system's
    // monospace face behind it.
    if (!fixedFamily.isEmpty()) {
        QTextCursor cursor(this);
        QTextCharFormat fixed;
        fixed.setFontFamilies(QStringList{fixedFamily, QStringLiteral("monospace")});
        for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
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
    // The font is rebuilt there from its description: a font's cached
    // engines belong to the thread that used it.
    setDefaultFont(font);
    setTextWidth(width);
    if (documentLayout()->documentSize().height() > height && narrowWidth < width) {
        setTextWidth(narrowWidth);
        (void)documentLayout()->documentSize();
    }
}

void SplitLongBlocks(QTextDocument &document, int maxLength)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        while (block.length() > maxLength) {
            // Split after a space or a break opportunity near the limit, so
            // that no word is cut if one can help it.
            const int start = block.position();
            int cut = start + maxLength;
            for (int at = cut; at > start + maxLength / 2; --at) {
                const QChar c = document.characterAt(at - 1);
                if (c.isSpace() || c == QChar(0x200B)) {
                    cut = at;
                    break;
                }
            }
            if (document.characterAt(cut - 1).isHighSurrogate())
                --cut;
            cursor.setPosition(cut);
            cursor.insertBlock();
            block = cursor.block();
        }
    }
    cursor.endEditBlock();
}

namespace {

bool startsWithCI(QStringView text, qsizetype at, QLatin1StringView word)
{
    return text.size() - at >= word.size() && text.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// Where the markup that begins with '<' at `at` ends (one past it), or -1
// when it is not markup. Quoted attribute values may hold '>'.
qsizetype markupEnd(QStringView html, qsizetype at)
{
    const qsizetype size = html.size();
    if (startsWithCI(html, at, QLatin1StringView("<!--"))) {
        const qsizetype end = html.indexOf(QLatin1StringView("-->"), at + 4);
        return end < 0 ? size : end + 3;
    }
    if (at + 1 >= size)
        return -1;
    const QChar next = html[at + 1];
    if (!next.isLetter() && next != u'/' && next != u'!' && next != u'?')
        return -1; // a lone '<' is text
    QChar quote;
    for (qsizetype i = at + 1; i < size; ++i) {
        const QChar c = html[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i + 1;
        }
    }
    return size;
}

// The length of the character reference at `at` ('&' included), or 1 when
// the '&' does not begin one.
qsizetype referenceLength(QStringView html, qsizetype at)
{
    constexpr qsizetype kLongest = 40;
    qsizetype i = at + 1;
    const qsizetype end = std::min(html.size(), at + kLongest);
    if (i < end && html[i] == u'#')
        ++i;
    const qsizetype nameStart = i;
    while (i < end && html[i].isLetterOrNumber() && html[i].unicode() < 128)
        ++i;
    if (i == nameStart)
        return 1;
    if (i < html.size() && html[i] == u';')
        ++i;
    return i - at;
}

} // namespace

QString LimitStyleSheets(const QString &html, qint64 maxWork)
{
    // Elements: every '<' that opens a tag. Rules: every '{' inside a style
    // sheet.
    const QStringView in(html);
    const QLatin1StringView style("style");
    qint64 elements = 0;
    qint64 rules = 0;
    QList<std::pair<qsizetype, qsizetype>> sheets; // content start, end
    for (qsizetype pos = in.indexOf(u'<'); pos >= 0; pos = in.indexOf(u'<', pos + 1)) {
        if (pos + 1 >= in.size() || !in[pos + 1].isLetter())
            continue;
        ++elements;
        if (!startsWithCI(in, pos + 1, style) || (pos + 6 < in.size() && in[pos + 6].isLetterOrNumber()))
            continue;
        const qsizetype end = markupEnd(in, pos);
        qsizetype close = end;
        while ((close = in.indexOf(u'<', close)) >= 0
               && !(close + 1 < in.size() && in[close + 1] == u'/' && startsWithCI(in, close + 2, style)))
            ++close;
        if (close < 0)
            close = in.size();
        rules += in.mid(end, close - end).count(u'{');
        sheets.append({end, close});
        pos = close - 1;
    }
    if (rules * elements <= maxWork)
        return html;
    QString out;
    out.reserve(html.size());
    qsizetype from = 0;
    for (const auto &[start, end] : sheets) {
        out += in.mid(from, start - from);
        from = end;
    }
    out += in.mid(from);
    return out;
}

QString BreakLongRuns(const QString &html, int maxRun)
{
    static const QLatin1StringView rawText[] = {QLatin1StringView("script"), QLatin1StringView("style")};
    QString out;
    out.reserve(html.size() + html.size() / maxRun + 1);
    const QStringView in(html);
    const qsizetype size = in.size();
    int run = 0;
    qsizetype pos = 0;
    while (pos < size) {
        const QChar c = in[pos];
        if (c == u'<') {
            const qsizetype end = markupEnd(in, pos);
            if (end > 0) {
                out += in.mid(pos, end - pos);
                run = 0;
                qsizetype next = end;
                // Style sheets and scripts are not text to break: copied up
                // to their end tag.
                for (const auto &name : rawText) {
                    if (startsWithCI(in, pos + 1, name)
                        && !(pos + 1 + name.size() < size && in[pos + 1 + name.size()].isLetterOrNumber())) {
                        qsizetype close = end;
                        while ((close = in.indexOf(u'<', close)) >= 0
                               && !(close + 1 < size && in[close + 1] == u'/' && startsWithCI(in, close + 2, name)))
                            ++close;
                        next = close < 0 ? size : close;
                        out += in.mid(end, next - end);
                    }
                }
                pos = next;
                continue;
            }
        }
        if (c.isSpace()) {
            out += c;
            run = 0;
            ++pos;
            continue;
        }
        // One visible character: a character reference, a surrogate pair or
        // a single code unit.
        qsizetype length = 1;
        if (c == u'&')
            length = referenceLength(in, pos);
        else if (c.isHighSurrogate() && pos + 1 < size && in[pos + 1].isLowSurrogate())
            length = 2;
        if (++run > maxRun) {
            out += QChar(0x200B);
            run = 1;
        }
        out += in.mid(pos, length);
        pos += length;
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

TIpHtmlPanel::TIpHtmlPanel(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

TIpHtmlPanel::~TIpHtmlPanel()
{
    release();
}

void TIpHtmlPanel::release()
{
    TIpHtml *document = m_document;
    m_document = nullptr;
    if (document)
        RunOnPageThread([document] { delete document; });
}

void TIpHtmlPanel::SetHtml(TIpHtml *document)
{
    if (document == m_document)
        return;
    // Nothing shows while the new page is laid out; the old one goes now.
    release();
    viewport()->update();
    document->setParent(nullptr);
    const int frame = 2 * frameWidth();
    const qreal width = this->width() - frame;
    const qreal narrow = width - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const qreal height = this->height() - frame;
    const QString font = defaultFont().toString();
    const QString fixedFamily = m_fixedTypeface;
    if (QObject *page = PageThread::context())
        document->moveToThread(page->thread());
    QSizeF size;
    awaitOnPageThread([&] {
        QFont fresh;
        fresh.fromString(font);
        document->LayOut(fresh, fixedFamily, width, narrow, height);
        size = document->documentLayout()->documentSize();
    });
    m_laidOutWidth = document->textWidth();
    m_size = size;
    m_document = document;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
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

void TIpHtmlPanel::updateScrollBars()
{
    const QSize page = viewport()->size();
    verticalScrollBar()->setPageStep(page.height());
    verticalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_size.height())) - page.height()));
    horizontalScrollBar()->setPageStep(page.width());
    horizontalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_size.width())) - page.width()));
}

void TIpHtmlPanel::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A page laid out for another width is laid out again at once: only a
    // resize by hand gets this far, the hand-off sizes the panel first.
    const int width = viewport()->width();
    if (m_document && width != int(m_laidOutWidth)) {
        TIpHtml *document = m_document;
        RunOnPageThread([&] {
            document->setTextWidth(width);
            m_size = document->documentLayout()->documentSize();
        });
        m_laidOutWidth = width;
    }
    updateScrollBars();
}

void TIpHtmlPanel::scrollContentsBy(int, int)
{
    viewport()->update();
}

void TIpHtmlPanel::paintEvent(QPaintEvent *event)
{
    if (!m_document)
        return;
    const QRect area = event->rect();
    const qreal ratio = viewport()->devicePixelRatioF();
    QImage picture((QSizeF(area.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(palette().color(QPalette::Base));
    const QPoint origin = area.topLeft() + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QPalette colours = palette();
    TIpHtml *document = m_document;
    RunOnPageThread([&] {
        QPainter painter(&picture);
        painter.translate(-origin);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = colours;
        context.clip = QRectF(QRect(origin, area.size()));
        painter.setClipRect(context.clip);
        document->documentLayout()->draw(&painter, context);
    });
    QPainter(viewport()).drawImage(area.topLeft(), picture);
}

QPoint TIpHtmlPanel::ToViewport(const QPointF &documentPoint) const
{
    return documentPoint.toPoint() - QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QString TIpHtmlPanel::anchorAt(const QPoint &pos) const
{
    if (!m_document)
        return {};
    const QPointF at(pos + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    QString anchor;
    TIpHtml *document = m_document;
    RunOnPageThread([&] { anchor = document->documentLayout()->anchorAt(at); });
    return anchor;
}

void TIpHtmlPanel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    m_pressPos = event->position().toPoint();
    m_pressOnLink = event->button() == Qt::LeftButton && !anchorAt(m_pressPos).isEmpty();
    QAbstractScrollArea::mousePressEvent(event);
}

void TIpHtmlPanel::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractScrollArea::mouseReleaseEvent(event);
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
