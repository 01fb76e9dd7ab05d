/*
 * Hooks into Qt's accessibility at two points: a factory that picks the interface for a window,
 * image or page panel, and an update handler that rewrites the panel's text events. An event
 * enters readableUpdates and leaves through passOn, unchanged or as a copy with readable text. The
 * handler found at installation is kept in g_nextHandler, so the chain goes on.
 */
#include "platform/app/Accessibility.h"

#include "platform/controls/Controls.h"
#include "platform/forms/Forms.h"
#include "platform/panel/Html.h"
#include "platform/panel/PanelAccessible.h"

#include <QAccessibleWidget>
#include <QGuiApplication>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <private/qguiapplication_p.h>

namespace {
QAccessibleInterface *accessibleControl(const QString &, QObject *object)
{
    if (auto *form = qobject_cast<TForm *>(object); form && form->isWindow())
        return new QAccessibleWidget(form, QAccessible::Window);
    if (auto *image = qobject_cast<TImage *>(object))
        return new QAccessibleWidget(image, image->AccessibleRole());
    if (auto *panel = qobject_cast<TIpHtmlPanel *>(object))
        return new TPanelAccessible(panel);
    // Null leaves the object to other factories and Qt's own, so a TForm embedded in another
    // widget gets no window role here.
    return nullptr;
}

QAccessible::UpdateHandler g_nextHandler = nullptr;

void passOn(QAccessibleEvent *event)
{
    // Qt calls an installed handler instead of notifying the platform, so with no earlier handler
    // the platform has to be told here, or screen readers would hear nothing.
    if (g_nextHandler) {
        g_nextHandler(event);
        return;
    }
    if (QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration()) {
        if (QPlatformAccessibility *accessibility = integration->accessibility())
            accessibility->notifyAccessibilityUpdate(event);
    }
}

// The text the panel's editor reports as added or removed while a page
// grows is the engine's own, frame marks and all: a reader is told it as
// the panel's text reads, one character for one.
void readableUpdates(QAccessibleEvent *event)
{
    if (!qobject_cast<TIpHtmlPanel *>(event->object())) {
        passOn(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto *e = static_cast<QAccessibleTextInsertEvent *>(event);
        // The position is kept as it is, which is right only while ReadableText neither adds nor
        // drops characters.
        QAccessibleTextInsertEvent readable(e->object(), e->changePosition(),
                                            TPanelAccessible::ReadableText(e->textInserted()));
        passOn(&readable);
        return;
    }
    case QAccessible::TextRemoved: {
        auto *e = static_cast<QAccessibleTextRemoveEvent *>(event);
        QAccessibleTextRemoveEvent readable(e->object(), e->changePosition(),
                                            TPanelAccessible::ReadableText(e->textRemoved()));
        passOn(&readable);
        return;
    }
    case QAccessible::TextUpdated: {
        auto *e = static_cast<QAccessibleTextUpdateEvent *>(event);
        QAccessibleTextUpdateEvent readable(e->object(), e->changePosition(),
                                            TPanelAccessible::ReadableText(e->textRemoved()),
                                            TPanelAccessible::ReadableText(e->textInserted()));
        passOn(&readable);
        return;
    }
    default: passOn(event); return;
    }
}
} // namespace

void InstallAccessibleControls()
{
    // Runs once however often the function is called: a second installation would return
    // readableUpdates as its own next handler, and passOn would recurse without end.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleControl);
        g_nextHandler = QAccessible::installUpdateHandler(readableUpdates);
        return true;
    }();
    (void)installed;
}
