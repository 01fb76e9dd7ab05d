#include "Controls.h"

#include "FormReader.h"
#include "Streams.h"

#include <QPainter>
#include <QScrollBar>

namespace {
bool is(const QString &name, const char *candidate)
{
    return name.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0;
}
} // namespace

// ---------------------------------------------------------------- TImage

TImage::TImage(QWidget *parent) : QWidget(parent) {}

TImage::~TImage() = default;

TCanvas &TImage::Canvas()
{
    if (!m_canvas) {
        const qreal ratio = devicePixelRatioF();
        m_bitmap = QImage(size() * ratio, QImage::Format_RGB32);
        m_bitmap.setDevicePixelRatio(ratio);
        m_bitmap.fill(Qt::white);
        m_canvas = std::make_unique<TCanvas>(&m_bitmap);
        // The bitmap covers the whole image: nothing behind it needs painting.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // The repaint runs once the caller has finished drawing and control is
    // back in the event loop; only this image's area is repainted.
    update();
    return *m_canvas;
}

void TImage::paintEvent(QPaintEvent *)
{
    if (!m_canvas)
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_bitmap);
}

TPropResult TImage::SetProperty(const QString &name, const TFormValue &value)
{
    return SetControlProperty(this, name, value);
}

// ---------------------------------------------------------------- TLabel

TLabel::TLabel(QWidget *parent) : QLabel(parent) {}

TPropResult TLabel::SetProperty(const QString &name, const TFormValue &value)
{
    QString text;
    bool flag = false;
    int n = 0;
    if (is(name, "Caption")) {
        if (!ValueToString(value, &text))
            return TPropResult::WrongKind;
        setText(text);
        return TPropResult::Done;
    }
    if (is(name, "WordWrap")) {
        if (!ValueToBool(value, &flag))
            return TPropResult::WrongKind;
        setWordWrap(flag);
        return TPropResult::Done;
    }
    if (is(name, "ParentFont") || is(name, "ParentColor")) {
        // The label takes the window's font and colours unless it sets its own.
        return ValueToBool(value, &flag) ? TPropResult::Done : TPropResult::WrongKind;
    }
    if (is(name, "Font.Height")) {
        if (!ValueToInt(value, &n))
            return TPropResult::WrongKind;
        TFont font;
        font.SetHeight(n);
        QFont f = font.ToQFont();
        f.setStyleStrategy(QFont::PreferDefault);
        setFont(f);
        return TPropResult::Done;
    }
    return SetControlProperty(this, name, value);
}

// ---------------------------------------------------------------- TButton

TButton::TButton(QWidget *parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, [this] { Q_EMIT OnClick(this); });
}

TPropResult TButton::SetProperty(const QString &name, const TFormValue &value)
{
    if (is(name, "Caption")) {
        QString text;
        if (!ValueToString(value, &text))
            return TPropResult::WrongKind;
        setText(text);
        return TPropResult::Done;
    }
    return SetControlProperty(this, name, value);
}

// ---------------------------------------------------------------- TStrings

void TStrings::Add(const QByteArray &line)
{
    m_lines.append(line);
    m_tailOpen = false;
    m_pendingCR = false;
}

void TStrings::Delete(int index)
{
    if (index == 0)
        m_lines.removeFirst();
    else
        m_lines.removeAt(index);
    if (m_lines.isEmpty())
        m_tailOpen = false;
}

void TStrings::Clear()
{
    m_lines.clear();
    m_tailOpen = false;
    m_pendingCR = false;
}

QByteArray TStrings::Text() const
{
    qsizetype size = 0;
    for (const auto &line : m_lines)
        size += line.size() + 2;
    QByteArray text;
    text.reserve(size);
    for (const auto &line : m_lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void TStrings::SaveToStream(TMemoryStream &stream) const
{
    stream.Write(Text());
}

void TStrings::AppendStream(QByteArrayView text)
{
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        const char c = text[pos];
        if (c == '\n' && m_pendingCR) {
            m_pendingCR = false;
            ++pos;
            continue;
        }
        m_pendingCR = false;
        if (c == '\r' || c == '\n') {
            if (!m_tailOpen)
                m_lines.append(QByteArray());
            m_tailOpen = false;
            m_pendingCR = (c == '\r');
            ++pos;
            continue;
        }
        qsizetype end = pos;
        while (end < size && text[end] != '\r' && text[end] != '\n')
            ++end;
        if (!m_tailOpen) {
            m_lines.append(QByteArray());
            m_tailOpen = true;
        }
        m_lines.last().append(text.sliced(pos, end - pos));
        pos = end;
    }
}

// ---------------------------------------------------------------- TMemo

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void TMemo::Append(QByteArrayView text)
{
    // Each of CR LF, LF CR, CR and LF ends one line.
    QByteArray line;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            m_lines.Add(line);
            line.clear();
            const char next = i + 1 < n ? text[i + 1] : '\0';
            i += ((c == '\r' && next == '\n') || (c == '\n' && next == '\r')) ? 2 : 1;
            if (i == n)
                m_lines.Add(QByteArray());
            continue;
        }
        line += c;
        ++i;
    }
    if (!line.isEmpty() || n == 0)
        m_lines.Add(line);
    if (isVisible())
        setPlainText(QString::fromLatin1(m_lines.Text()));
}

void TMemo::Clear()
{
    m_lines.Clear();
    if (isVisible())
        setPlainText(QString());
}

void TMemo::showEvent(QShowEvent *event)
{
    setPlainText(QString::fromLatin1(m_lines.Text()));
    QPlainTextEdit::showEvent(event);
}

TPropResult TMemo::SetProperty(const QString &name, const TFormValue &value)
{
    if (is(name, "Lines")) {
        if (value.kind != TFormValue::StringList)
            return TPropResult::WrongKind;
        m_lines.Clear();
        for (const auto &line : value.list)
            m_lines.Add(line.toLatin1());
        return TPropResult::Done;
    }
    if (is(name, "ReadOnly")) {
        bool flag = false;
        if (!ValueToBool(value, &flag))
            return TPropResult::WrongKind;
        setReadOnly(flag);
        return TPropResult::Done;
    }
    if (is(name, "ScrollBars")) {
        if (value.kind != TFormValue::Identifier)
            return TPropResult::WrongKind;
        const QString v = value.text;
        Qt::ScrollBarPolicy h = Qt::ScrollBarAlwaysOff;
        Qt::ScrollBarPolicy vert = Qt::ScrollBarAlwaysOff;
        if (is(v, "ssBoth")) {
            h = vert = Qt::ScrollBarAlwaysOn;
        } else if (is(v, "ssHorizontal")) {
            h = Qt::ScrollBarAlwaysOn;
        } else if (is(v, "ssVertical")) {
            vert = Qt::ScrollBarAlwaysOn;
        } else if (is(v, "ssAutoBoth")) {
            h = vert = Qt::ScrollBarAsNeeded;
        } else if (is(v, "ssAutoHorizontal")) {
            h = Qt::ScrollBarAsNeeded;
        } else if (is(v, "ssAutoVertical")) {
            vert = Qt::ScrollBarAsNeeded;
        } else if (!is(v, "ssNone")) {
            return TPropResult::WrongKind;
        }
        setHorizontalScrollBarPolicy(h);
        setVerticalScrollBarPolicy(vert);
        return TPropResult::Done;
    }
    return SetControlProperty(this, name, value);
}

// ---------------------------------------------------------------- TIdleTimer

TIdleTimer::TIdleTimer(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { Q_EMIT OnTimer(this); });
    apply();
}

void TIdleTimer::SetInterval(int ms)
{
    m_timer.setInterval(ms);
    apply();
}

void TIdleTimer::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    apply();
}

void TIdleTimer::apply()
{
    if (m_enabled && m_timer.interval() > 0)
        m_timer.start();
    else
        m_timer.stop();
}

TPropResult TIdleTimer::SetProperty(const QString &name, const TFormValue &value)
{
    int n = 0;
    bool flag = false;
    if (is(name, "Interval")) {
        if (!ValueToInt(value, &n) || n < 0)
            return TPropResult::WrongKind;
        SetInterval(n);
        return TPropResult::Done;
    }
    if (is(name, "Enabled")) {
        if (!ValueToBool(value, &flag))
            return TPropResult::WrongKind;
        SetEnabled(flag);
        return TPropResult::Done;
    }
    if (is(name, "AutoEnabled")) {
        if (!ValueToBool(value, &flag))
            return TPropResult::WrongKind;
        // Only the plain periodic mode exists: the timer runs whether or not
        // the application is idle.
        return flag ? TPropResult::WrongKind : TPropResult::Done;
    }
    return TPropResult::Unknown;
}
