/*
 * Implements the controls a form definition can set up: a drawing surface, a label, a button, a
 * text area and a periodic timer. Each takes its properties by name through SetProperty, and the
 * visual ones fall back to the shared geometry and visibility properties. Drawing and text are
 * held apart from what is on screen: the image paints from a bitmap, and the memo keeps its lines
 * itself and copies them to an editor that exists only from the first show. User input and timer
 * ticks leave as signals that carry the sender.
 */
#include "platform/controls/Controls.h"

#include "platform/controls/FormReader.h"
#include "platform/controls/Keys.h"
#include "platform/base/Streams.h"
#include "platform/base/Strings.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <optional>
#include <tuple>
#include <utility>

// ---------------------------------------------------------------- TImage

TImage::TImage(QWidget *parent) : QWidget(parent) {}

TImage::~TImage() = default;

TCanvas &TImage::Canvas()
{
    // The bitmap is made once, at the first call, from the size the widget has then, so the size
    // must be set before anything is drawn.
    if (!m_canvas) {
        const qreal ratio = devicePixelRatioF();
        // The bitmap is in device pixels: a 200 by 100 widget at ratio 1.5 gets 300 by 150.
        // Setting the same ratio on it lets drawing go on in widget coordinates.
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
        // Further calls before the queued function runs add no second one, so a whole round of
        // drawing ends in one update.
        m_showPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared first, so the next call to Canvas queues a new repaint. With this object
                // as context, the function is dropped if the image is destroyed before it runs.
                m_showPending = false;
                update(m_canvas->TakeChanged());
            },
            Qt::QueuedConnection);
    }
    return *m_canvas;
}

void TImage::paintEvent(QPaintEvent *event)
{
    // Until Canvas has been called there is no bitmap, and the widget draws nothing of its own.
    if (!m_canvas)
        return;
    QPainter painter(this);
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
    // The label takes the window's font and colours unless it sets its own.
    static const auto takesParents = [](TLabel &, const TFormValue &v) { return Take(BoolValue(v), [](bool) {}); };
    // The two parent entries only check that the value is a boolean and change nothing, so a form
    // that names them still loads with Done.
    static const TPropertySetter<TLabel> properties[] = {
        {"Caption",
         [](TLabel &l, const TFormValue &v) { return Take(StringValue(v), [&](const QString &t) { l.setText(t); }); }},
        {"WordWrap",
         [](TLabel &l, const TFormValue &v) { return Take(BoolValue(v), [&](bool on) { l.setWordWrap(on); }); }},
        {"ParentFont", takesParents},
        {"ParentColor", takesParents},
        {"Font.Height",
         [](TLabel &l, const TFormValue &v) {
             return Take(IntValue(v), [&](int height) {
                 // Starts from a new TFont, so only the height comes from the form and the label's
                 // earlier font is replaced as a whole.
                 TFont font;
                 font.SetHeight(height);
                 QFont f = font.ToQFont();
                 // Set after the conversion, so it overrides whatever strategy ToQFont chose.
                 f.setStyleStrategy(QFont::PreferDefault);
                 l.setFont(f);
             });
         }},
    };
    return SetControlFromTable(properties, *this, name, value);
}

// ---------------------------------------------------------------- TButton

TButton::TButton(QWidget *parent) : QPushButton(parent)
{
    WatchKeyReleases();
    // Mouse clicks, keyboard presses and calls to click() all end in this one signal.
    connect(this, &QPushButton::clicked, this, [this] { Q_EMIT OnClick(this); });
}

void TButton::keyPressEvent(QKeyEvent *event)
{
    // A hidden button keeps the focus when nothing else can take it; it
    // takes no key then.
    if (isHidden()) {
        // An ignored key goes on to the parent widget, which may still act on it.
        event->ignore();
        return;
    }
    const bool press = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // Must come before the click below, or holding Return would click again at each repeat.
    if (press && IsKeyRepeat(event)) {
        // A key held down presses once; the repeats are taken here so that
        // no parent acts on them either.
        event->accept();
        return;
    }
    // A plain Return clicks at once, on the way down. Space goes to the base class, which shows
    // the button pressed and clicks on release; Return with Shift or Ctrl goes there too.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TButton::keyReleaseEvent(QKeyEvent *event)
{
    // The release of a key pressed before the button hid must not reach the base class, where it
    // could finish a click.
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
    static const TPropertySetter<TButton> properties[] = {
        {"Caption",
         [](TButton &b, const TFormValue &v) { return Take(StringValue(v), [&](const QString &t) { b.setText(t); }); }},
    };
    return SetControlFromTable(properties, *this, name, value);
}

// ---------------------------------------------------------------- TMemo

TMemo::TMemo(QWidget *parent) : QWidget(parent) {}

// Replaces the editor's whole text. While the memo is hidden this is skipped, since showEvent
// loads the lines anyway. Latin-1 turns each byte into one character, so no byte is rejected.
void TMemo::refresh()
{
    if (m_editor && isVisible())
        m_editor->setPlainText(QString::fromLatin1(m_lines.Text()));
}

// Each call starts a new line and does not continue the last one: "ab" then "cd" makes two lines,
// "ab" with a line end makes "ab" and an empty line, and an empty chunk adds one empty line.
void TMemo::Append(QByteArrayView text)
{
    // A chunk that ends in a line end leaves an empty line behind it.
    m_lines.Add(text);
    if (!text.isEmpty() && (text.back() == '\r' || text.back() == '\n'))
        m_lines.Add({});
    refresh();
}

void TMemo::Clear()
{
    m_lines.Clear();
    refresh();
}

void TMemo::showEvent(QShowEvent *event)
{
    // The editor is built at the first show, and rect() gives it the size that resizeEvent could
    // not pass on before it existed.
    if (!m_editor) {
        m_editor = new QPlainTextEdit(this);
        m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_editor->setGeometry(rect());
        m_editor->show();
    }
    // Read-only state and scroll bar policies reach the editor only here, so a change made while
    // the memo is visible waits for the next show.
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

namespace {

// The scroll bars a memo's ScrollBars value asks for: horizontal, vertical.
std::optional<std::pair<Qt::ScrollBarPolicy, Qt::ScrollBarPolicy>> ScrollBarPolicies(const QString &style)
{
    constexpr auto off = Qt::ScrollBarAlwaysOff;
    constexpr auto on = Qt::ScrollBarAlwaysOn;
    constexpr auto needed = Qt::ScrollBarAsNeeded;
    static const struct
    {
        const char *name;
        Qt::ScrollBarPolicy horizontal, vertical;
    } styles[] = {
        {"ssNone", off, off},
        {"ssBoth", on, on},
        {"ssHorizontal", on, off},
        {"ssVertical", off, on},
        {"ssAutoBoth", needed, needed},
        {"ssAutoHorizontal", needed, off},
        {"ssAutoVertical", off, needed},
    };
    for (const auto &s : styles) {
        if (TextUtil::IsName(style, s.name))
            return std::pair(s.horizontal, s.vertical);
    }
    // An unknown style gives no value, which the ScrollBars setter reports as WrongKind.
    return std::nullopt;
}

} // namespace

TPropResult TMemo::SetProperty(const QString &name, const TFormValue &value)
{
    static const TPropertySetter<TMemo> properties[] = {
        {"Lines",
         [](TMemo &m, const TFormValue &v) {
             // Checked before the clear, so a value of another kind leaves the old lines in place.
             if (v.kind != TFormValue::StringList)
                 return TPropResult::WrongKind;
             // The list replaces the lines, and an entry that holds a line end becomes several.
             // The editor is not refreshed here; it gets the text at the next refresh or show.
             m.m_lines.Clear();
             for (const auto &line : v.list)
                 m.m_lines.Add(line.toLatin1());
             return TPropResult::Done;
         }},
        {"ReadOnly",
         [](TMemo &m, const TFormValue &v) { return Take(BoolValue(v), [&](bool on) { m.m_readOnly = on; }); }},
        {"ScrollBars",
         [](TMemo &m, const TFormValue &v) {
             const auto policies = v.kind == TFormValue::Identifier ? ScrollBarPolicies(v.text) : std::nullopt;
             // Assigns both policies in the order of the pair: ssAutoVertical turns the horizontal
             // bar off and shows the vertical one as needed.
             return Take(policies, [&](const auto &p) { std::tie(m.m_horizontal, m.m_vertical) = p; });
         }},
    };
    return SetControlFromTable(properties, *this, name, value);
}

// ---------------------------------------------------------------- TIdleTimer

TIdleTimer::TIdleTimer(QObject *parent) : QObject(parent)
{
    // One second applies until the form or a caller sets another interval.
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

// Brings the timer in line with both settings, whichever changed last. Starting a running timer
// begins its period anew, so enabling it again delays the next tick. An interval of 0 stops it,
// where a QTimer would otherwise fire on every pass of the event loop.
void TIdleTimer::apply()
{
    if (m_enabled && m_timer.interval() > 0)
        m_timer.start();
    else
        m_timer.stop();
}

TPropResult TIdleTimer::SetProperty(const QString &name, const TFormValue &value)
{
    static const TPropertySetter<TIdleTimer> properties[] = {
        {"Interval",
         [](TIdleTimer &t, const TFormValue &v) {
             const std::optional<int> ms = IntValue(v);
             // A negative interval counts as no value and gives WrongKind, leaving the old one; 0
             // is accepted and stops the timer.
             return Take(ms && *ms >= 0 ? ms : std::nullopt, [&](int n) { t.SetInterval(n); });
         }},
        {"Enabled",
         [](TIdleTimer &t, const TFormValue &v) { return Take(BoolValue(v), [&](bool on) { t.SetEnabled(on); }); }},
        // Only the plain periodic mode exists: the timer runs whether or not
        // the application is idle.
        {"AutoEnabled",
         [](TIdleTimer &, const TFormValue &v) {
             // False is accepted because it asks for what the timer does already.
             return Take(BoolValue(v), [](bool on) { return on ? TPropResult::Unsupported : TPropResult::Done; });
         }},
    };
    // The timer is no widget, so there is no fallback to the visual properties: Left or Top gives
    // Unknown.
    return SetFromTable(properties, *this, name, value);
}

#include "moc_Controls.cpp"
