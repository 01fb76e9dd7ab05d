#pragma once

#include <QString>

struct TFormValue;
class QWidget;

// How a component takes one property from a form definition.
// What setting a property from a form definition came to: done, no such
// property, a value of the wrong kind, or a value the control cannot honour.
enum class TPropResult { Done, Unknown, WrongKind, Unsupported };

class TComponentProperties
{
public:
    virtual ~TComponentProperties() = default;
    virtual TPropResult SetProperty(const QString &name, const TFormValue &value) = 0;
};

// Position, size, visibility and tab order, shared by every visual control.
TPropResult SetControlProperty(QWidget *control, const QString &name, const TFormValue &value);

// Value readers that fail on a value of the wrong kind.
bool ValueToInt(const TFormValue &value, int *out);
bool ValueToBool(const TFormValue &value, bool *out);
bool ValueToString(const TFormValue &value, QString *out);
bool ValueToDecimal(const TFormValue &value, double *out);
