#pragma once

// The control classes a form definition may name, made by that name.

#include <QString>

class QObject;
class QWidget;

// Whether a class of that name can be made.
bool IsControlClass(const QString &className);

// A new control of the named class (TImage, TLabel, TButton, TMemo,
// TIdleTimer, TLTCPComponent, TIpHtmlPanel) owned by `parent`, or nullptr
// when no class has that name.
QObject *CreateControl(const QString &className, QWidget *parent);
