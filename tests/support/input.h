#pragma once

// Taps as the window system delivers them: queued, and handled at the next
// processing of messages that lets user input through. A nested loop that
// keeps input for later leaves them queued.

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
