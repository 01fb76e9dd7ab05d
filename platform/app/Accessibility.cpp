#include "platform/app/Accessibility.h"

#include "platform/controls/Controls.h"
#include "platform/forms/Forms.h"
#include "platform/panel/Html.h"
#include "platform/panel/PanelAccessible.h"

#include <QAccessibleWidget>

namespace {
QAccessibleInterface *accessibleControl(const QString &, QObject *object)
{
    if (auto *form = qobject_cast<TForm *>(object); form && form->isWindow())
        return new QAccessibleWidget(form, QAccessible::Window);
    if (auto *image = qobject_cast<TImage *>(object))
        return new QAccessibleWidget(image, image->AccessibleRole());
    if (auto *panel = qobject_cast<TIpHtmlPanel *>(object))
        return new TPanelAccessible(panel);
    return nullptr;
}
} // namespace

void InstallAccessibleControls()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleControl);
        return true;
    }();
    (void)installed;
}
