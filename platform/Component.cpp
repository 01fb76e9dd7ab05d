/*
 * Converts values parsed from a form into C++ types and applies the properties that widgets have
 * in common. A reader that meets the wrong kind returns false and leaves its output untouched,
 * which SetControlProperty reports as WrongKind.
 */
#include "platform/Component.h"

#include "platform/FormReader.h"
#include "platform/Strings.h"

#include <QWidget>

bool ValueToInt(const TFormValue &value, int *out)
{
    if (value.kind != TFormValue::Integer)
        return false;
    *out = int(value.integer);
    return true;
}

bool ValueToBool(const TFormValue &value, bool *out)
{
    if (value.kind != TFormValue::Boolean)
        return false;
    *out = value.boolean;
    return true;
}

bool ValueToString(const TFormValue &value, QString *out)
{
    if (value.kind != TFormValue::String)
        return false;
    *out = value.text;
    return true;
}

// A whole number is widened to double, so a form may write 12 for 12.0; the other readers accept a
// single kind.
bool ValueToDecimal(const TFormValue &value, double *out)
{
    if (value.kind == TFormValue::Decimal)
        *out = value.decimal;
    else if (value.kind == TFormValue::Integer)
        *out = double(value.integer);
    else
        return false;
    return true;
}

TPropResult SetControlProperty(QWidget *control, const QString &name, const TFormValue &value)
{
    if (IsName(name, "Visible")) {
        bool visible = false;
        if (!ValueToBool(value, &visible))
            return TPropResult::WrongKind;
        control->setVisible(visible);
        return TPropResult::Done;
    }
    int n = 0;
    // The result is judged only once a name has matched, so an unrecognised name gives Unknown,
    // not WrongKind, whatever its value.
    const bool isInt = ValueToInt(value, &n);
    if (IsName(name, "Left") || IsName(name, "Top") || IsName(name, "Width") || IsName(name, "Height")
        || IsName(name, "TabOrder")) {
        if (!isInt)
            return TPropResult::WrongKind;
        // A form sets one coordinate at a time, so the other of the pair is passed back as it
        // stands.
        if (IsName(name, "Left"))
            control->move(n, control->y());
        else if (IsName(name, "Top"))
            control->move(control->x(), n);
        else if (IsName(name, "Width"))
            control->resize(n, control->height());
        else if (IsName(name, "Height"))
            control->resize(control->width(), n);
        else
            control->setProperty("TabOrder", n);
        return TPropResult::Done;
    }
    return TPropResult::Unknown;
}
