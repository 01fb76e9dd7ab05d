/*
 * Implements the form's controls on Qt classes: a picture drawn through a canvas, a label, a
 * button, a text box and a periodic timer. Form values arrive through SetProperty, where a widget
 * tries any names of its own first and passes the rest to SetControlProperty; the timer is no
 * widget and answers Unknown instead. Clicks and timeouts leave as the OnClick and OnTimer
 * signals. The picture and the text box keep their content apart from the screen and create the
 * bitmap or the editor only when first needed.
 */
#include "platform/Controls.h"

#include "platform/FormReader.h"
#include "platform/Keys.h"
#include "platform/Streams.h"
#include "platform/Strings.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

// ---------------------------------------------------------------- TImage

TImage::TImage(QWidget *parent) : QWidget(parent) {}

TImage::~TImage() = default;

// The bitmap takes the widget's size and pixel ratio at the first call, so the size has to be set
// before that: at a ratio of 2, a 200 x 200 image gets 400 x 400 pixels. Ask for the canvas again
// for each round of drawing instead of keeping the reference, since it is this call that schedules
// the repaint.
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
    // Once the caller has finished drawing and control is back in the event
    // loop, only what it drew is repainted: a second of the clock moves the
    // hands, not the whole dial.
    if (!m_showPending) {
        // The flag keeps it to one queued call however often Canvas() is called in the meantime.
        // The call clears it, so the next drawing queues a new one. Because `this` is the context
        // object, Qt drops the call if the image is destroyed first.
        m_showPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_showPending = false;
                update(m_canvas->TakeChanged());
            },
            Qt::QueuedConnection);
    }
    return *m_canvas;
}

void TImage::paintEvent(QPaintEvent *event)
{
    // Until the first Canvas() call there is no bitmap to draw.
    if (!m_canvas)
        return;
    QPainter painter(this);
    // The whole bitmap is drawn below, but the clip limits the copying to the region that needs
    // repainting.
    painter.setClipRegion(event->region());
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
    if (IsName(name, "Caption")) {
        if (!ValueToString(value, &text))
            return TPropResult::WrongKind;
        setText(text);
        return TPropResult::Done;
    }
    if (IsName(name, "WordWrap")) {
        if (!ValueToBool(value, &flag))
            return TPropResult::WrongKind;
        setWordWrap(flag);
        return TPropResult::Done;
    }
    if (IsName(name, "ParentFont") || IsName(name, "ParentColor")) {
        // The label takes the window's font and colours unless it sets its own.
        return ValueToBool(value, &flag) ? TPropResult::Done : TPropResult::WrongKind;
    }
    if (IsName(name, "Font.Height")) {
        if (!ValueToInt(value, &n))
            return TPropResult::WrongKind;
        // TFont translates the form's height into a Qt font. Whatever style strategy ToQFont()
        // chose is then replaced by Qt's default.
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
    WatchKeyReleases();
    // Mouse, keyboard and click() all end in Qt's clicked signal, so this one connection serves
    // them all and keyPressEvent need not emit OnClick itself.
    connect(this, &QPushButton::clicked, this, [this] { Q_EMIT OnClick(this); });
}

void TButton::keyPressEvent(QKeyEvent *event)
{
    // A hidden button keeps the focus when nothing else can take it; it
    // takes no key then.
    if (isHidden()) {
        event->ignore();
        return;
    }
    const bool press = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (press && IsKeyRepeat(event)) {
        // A key held down presses once; the repeats are taken here so that
        // no parent acts on them either.
        event->accept();
        return;
    }
    // Return or Enter without a modifier clicks on the press itself. Space falls through to
    // QPushButton, which goes down now and clicks on the release, so the button can be hidden
    // between the two.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

// A release that arrives while the button is hidden does not reach QPushButton, so it cannot
// complete a press begun earlier. Ignoring it passes it on to the parent, as with presses.
void TButton::keyReleaseEvent(QKeyEvent *event)
{
    if (isHidden()) {
        event->ignore();
        return;
    }
    QPushButton::keyReleaseEvent(event);
}

void TButton::hideEvent(QHideEvent *event)
{
    // A press the button took before it hid ends here: shown again, it
    // waits for a new one.
    setDown(false);
    QPushButton::hideEvent(event);
}

TPropResult TButton::SetProperty(const QString &name, const TFormValue &value)
{
    if (IsName(name, "Caption")) {
        QString text;
        if (!ValueToString(value, &text))
            return TPropResult::WrongKind;
        setText(text);
        return TPropResult::Done;
    }
    return SetControlProperty(this, name, value);
}

// ---------------------------------------------------------------- TMemo

TMemo::TMemo(QWidget *parent) : QWidget(parent) {}

void TMemo::refresh()
{
    // While the memo is hidden only m_lines changes, which spares the editor a full reload on each
    // append; showEvent brings it up to date. The bytes are read as Latin-1, one character each.
    if (m_editor && isVisible())
        m_editor->setPlainText(QString::fromLatin1(m_lines.Text()));
}

void TMemo::Append(QByteArrayView text)
{
    // A chunk that ends in a line end leaves an empty line behind it.
    m_lines.Add(text);
    // The emptiness test has to come first, as back() needs at least one byte.
    if (!text.isEmpty() && (text.back() == '\r' || text.back() == '\n'))
        m_lines.Add({});
    refresh();
}

void TMemo::Clear()
{
    m_lines.Clear();
    refresh();
}

// m_lines is the master copy: each show replaces the editor's text with it. The read-only flag and
// scroll bar policies are handed over here as well, because SetProperty merely stores them and may
// run before there is an editor.
void TMemo::showEvent(QShowEvent *event)
{
    if (!m_editor) {
        m_editor = new QPlainTextEdit(this);
        m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_editor->setGeometry(rect());
        // Qt does not show a child by itself when it is created under a parent already being
        // shown.
        m_editor->show();
    }
    m_editor->setReadOnly(m_readOnly);
    m_editor->setHorizontalScrollBarPolicy(m_horizontal);
    m_editor->setVerticalScrollBarPolicy(m_vertical);
    m_editor->setPlainText(QString::fromLatin1(m_lines.Text()));
    QWidget::showEvent(event);
}

void TMemo::resizeEvent(QResizeEvent *event)
{
    if (m_editor)
        m_editor->setGeometry(rect());
    QWidget::resizeEvent(event);
}

TPropResult TMemo::SetProperty(const QString &name, const TFormValue &value)
{
    if (IsName(name, "Lines")) {
        if (value.kind != TFormValue::StringList)
            return TPropResult::WrongKind;
        // The list replaces the earlier text and is stored as Latin-1, the encoding in which the
        // editor is later filled.
        m_lines.Clear();
        for (const auto &line : value.list)
            m_lines.Add(line.toLatin1());
        return TPropResult::Done;
    }
    if (IsName(name, "ReadOnly")) {
        bool flag = false;
        if (!ValueToBool(value, &flag))
            return TPropResult::WrongKind;
        m_readOnly = flag;
        return TPropResult::Done;
    }
    if (IsName(name, "ScrollBars")) {
        if (value.kind != TFormValue::Identifier)
            return TPropResult::WrongKind;
        const QString v = value.text;
        // Both bars start as off, so a style that names one leaves the other off: ssAutoVertical
        // gives off and as-needed. The members are assigned after the whole chain, so an unknown
        // word changes neither.
        Qt::ScrollBarPolicy h = Qt::ScrollBarAlwaysOff;
        Qt::ScrollBarPolicy vert = Qt::ScrollBarAlwaysOff;
        if (IsName(v, "ssBoth")) {
            h = vert = Qt::ScrollBarAlwaysOn;
        } else if (IsName(v, "ssHorizontal")) {
            h = Qt::ScrollBarAlwaysOn;
        } else if (IsName(v, "ssVertical")) {
            vert = Qt::ScrollBarAlwaysOn;
        } else if (IsName(v, "ssAutoBoth")) {
            h = vert = Qt::ScrollBarAsNeeded;
        } else if (IsName(v, "ssAutoHorizontal")) {
            h = Qt::ScrollBarAsNeeded;
        } else if (IsName(v, "ssAutoVertical")) {
            vert = Qt::ScrollBarAsNeeded;
        } else if (!IsName(v, "ssNone")) {
            return TPropResult::WrongKind;
        }
        m_horizontal = h;
        m_vertical = vert;
        return TPropResult::Done;
    }
    return SetControlProperty(this, name, value);
}

// ---------------------------------------------------------------- TIdleTimer

TIdleTimer::TIdleTimer(QObject *parent) : QObject(parent)
{
    // One second holds until the form sets another interval.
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

// Both setters end here, so the form may give Interval and Enabled in either order. An interval of
// 0 means stopped, whereas a QTimer started with 0 would fire on every pass of the event loop.
// Starting a running timer begins its interval afresh.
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
    if (IsName(name, "Interval")) {
        // Zero is accepted and stops the timer through apply(); a negative number is refused as
        // WrongKind even though it is an integer.
        if (!ValueToInt(value, &n) || n < 0)
            return TPropResult::WrongKind;
        SetInterval(n);
        return TPropResult::Done;
    }
    if (IsName(name, "Enabled")) {
        if (!ValueToBool(value, &flag))
            return TPropResult::WrongKind;
        SetEnabled(flag);
        return TPropResult::Done;
    }
    if (IsName(name, "AutoEnabled")) {
        if (!ValueToBool(value, &flag))
            return TPropResult::WrongKind;
        // Only the plain periodic mode exists: the timer runs whether or not
        // the application is idle.
        return flag ? TPropResult::Unsupported : TPropResult::Done;
    }
    return TPropResult::Unknown;
}

#include "moc_Controls.cpp"
