#include "platform/Component.h"

#include "platform/FormReader.h"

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
    const auto is = [&name](const char *candidate) {
        return name.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0;
    };
    if (is("Visible")) {
        bool visible = false;
        if (!ValueToBool(value, &visible))
            return TPropResult::WrongKind;
        control->setVisible(visible);
        return TPropResult::Done;
    }
    int n = 0;
    const bool isInt = ValueToInt(value, &n);
    if (is("Left") || is("Top") || is("Width") || is("Height") || is("TabOrder")) {
        if (!isInt)
            return TPropResult::WrongKind;
        if (is("Left"))
            control->move(n, control->y());
        else if (is("Top"))
            control->move(control->x(), n);
        else if (is("Width"))
            control->resize(n, control->height());
        else if (is("Height"))
            control->resize(control->width(), n);
        else
            control->setProperty("TabOrder", n);
        return TPropResult::Done;
    }
    return TPropResult::Unknown;
}
