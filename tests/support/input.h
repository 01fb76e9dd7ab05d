#pragma once

// Taps as the window system delivers them: queued, and handled at the next
// processing of messages that lets user input through. A nested loop that
// keeps input for later leaves them queued.

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

// Queues a tap at `pos` of `widget` (which may be hidden now: the tap lands
// on whatever covers that place of the window when it is handled).
inline void QueueTap(QWidget *widget, QPoint pos)
{
    QWidget *top = widget->window();
    QWindow *window = top->windowHandle();
    const QPointF local = widget->mapTo(top, pos);
    const QPointF global = top->mapToGlobal(local.toPoint());
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

inline void QueueTap(QWidget *widget)
{
    QueueTap(widget, widget->rect().center());
}

// A key held down, as a display delivers it: a fresh press, then `repeats`
// pairs of release and press, then the release. The repeats are marked as
// such, or (as X11 mostly gives them to Qt) unmarked, each release and the
// press after it at the same time.
inline void HoldKey(QWidget *widget, Qt::Key key, int repeats = 20, bool marked = true)
{
    quint64 time = 1000;
    const auto send = [&](QEvent::Type type, bool repeat) {
        QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString(),
                        repeat && marked);
        event.setTimestamp(time);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::KeyPress, false);
    for (int i = 0; i < repeats; ++i) {
        time += 33;
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    time += 500;
    send(QEvent::KeyRelease, false);
}

// The repeats of a key that was pressed before `widget` had the focus: no
// fresh press comes any more.
inline void RepeatKey(QWidget *widget, Qt::Key key, int repeats = 20)
{
    for (int i = 0; i < repeats; ++i) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(widget, &release);
    }
}
