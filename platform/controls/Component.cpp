/*
 * Turns typed values from a form definition into property changes on widgets. The readers give a
 * value only when its kind fits, and Take turns an empty reader result into WrongKind before any
 * setter runs. SetControlProperty is the shared fallback that SetControlFromTable reaches once a
 * class's own table has no such name.
 */
#include "platform/controls/Component.h"

#include "platform/controls/FormReader.h"

#include <QWidget>

std::optional<int> IntValue(const TFormValue &value)
{
    return value.kind == TFormValue::Integer ? std::optional<int>(int(value.integer)) : std::nullopt;
}

std::optional<bool> BoolValue(const TFormValue &value)
{
    return value.kind == TFormValue::Boolean ? std::optional<bool>(value.boolean) : std::nullopt;
}

std::optional<QString> StringValue(const TFormValue &value)
{
    return value.kind == TFormValue::String ? std::optional<QString>(value.text) : std::nullopt;
}

std::optional<double> DecimalValue(const TFormValue &value)
{
    if (value.kind == TFormValue::Decimal)
        return value.decimal;
    if (value.kind == TFormValue::Integer)
        return double(value.integer);
    return std::nullopt;
}

TPropResult SetControlProperty(QWidget *control, const QString &name, const TFormValue &value)
{
    // Each geometry entry changes one number and reads the other back from the widget, so the
    // properties may come in any order.
    static const TPropertySetter<QWidget> properties[] = {
        {"Visible",
         [](QWidget &c, const TFormValue &v) { return Take(BoolValue(v), [&](bool on) { c.setVisible(on); }); }},
        {"Left", [](QWidget &c, const TFormValue &v) { return Take(IntValue(v), [&](int n) { c.move(n, c.y()); }); }},
        {"Top", [](QWidget &c, const TFormValue &v) { return Take(IntValue(v), [&](int n) { c.move(c.x(), n); }); }},
        {"Width",
         [](QWidget &c, const TFormValue &v) { return Take(IntValue(v), [&](int n) { c.resize(n, c.height()); }); }},
        {"Height",
         [](QWidget &c, const TFormValue &v) { return Take(IntValue(v), [&](int n) { c.resize(c.width(), n); }); }},
        {"TabOrder",
         [](QWidget &c, const TFormValue &v) {
             // Kept as a dynamic property on the widget; the focus chain is not changed here.
             return Take(IntValue(v), [&](int n) { c.setProperty("TabOrder", n); });
         }},
    };
    return SetFromTable(properties, *control, name, value);
}
