/*
 * Maps the class names written in form definitions to functions that construct the matching
 * component, so that one table answers both whether a name is known and how to make it.
 */
#include "platform/forms/ControlClasses.h"

#include "platform/controls/Controls.h"
#include "platform/panel/Html.h"
#include "platform/net/Net.h"

#include <QWidget>

#include <map>

namespace {
template <class T> QObject *make(QWidget *parent)
{
    return new T(parent);
}
using Maker = QObject *(*)(QWidget *);

const std::map<QString, Maker> &controlClasses()
{
    // Names match in exact letter case, unlike component names; a further class needs a row here
    // and a constructor that accepts a QWidget pointer.
    static const std::map<QString, Maker> classes = {
        {QStringLiteral("TImage"), make<TImage>},
        {QStringLiteral("TLabel"), make<TLabel>},
        {QStringLiteral("TButton"), make<TButton>},
        {QStringLiteral("TMemo"), make<TMemo>},
        {QStringLiteral("TIdleTimer"), make<TIdleTimer>},
        {QStringLiteral("TLTCPComponent"), make<TLTCPComponent>},
        {QStringLiteral("TIpHtmlPanel"), make<TIpHtmlPanel>},
    };
    return classes;
}
} // namespace

bool IsControlClass(const QString &className)
{
    return controlClasses().count(className) != 0;
}

QObject *CreateControl(const QString &className, QWidget *parent)
{
    const auto found = controlClasses().find(className);
    return found == controlClasses().end() ? nullptr : found->second(parent);
}
