#pragma once

#include "platform/base/Strings.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <type_traits>

struct TFormValue;
class QWidget;

// What setting a property from a form definition came to: done, no such
// property, a value of the wrong kind, or a value the control cannot honour.
enum class TPropResult { Done, Unknown, WrongKind, Unsupported };

// How a component takes one property from a form definition.
class TComponentProperties
{
public:
    virtual ~TComponentProperties() = default;
    virtual TPropResult SetProperty(const QString &name, const TFormValue &value) = 0;
};

// Position, size, visibility and tab order, shared by every visual control.
TPropResult SetControlProperty(QWidget *control, const QString &name, const TFormValue &value);

// Value readers: the value, or nothing when it is of another kind. A
// decimal may be written as an integer.
std::optional<int> IntValue(const TFormValue &value);
std::optional<bool> BoolValue(const TFormValue &value);
std::optional<QString> StringValue(const TFormValue &value);
std::optional<double> DecimalValue(const TFormValue &value);

// WrongKind without a value; else what `apply` makes of it (Done when it
// returns nothing).
template <class V, class Apply> TPropResult Take(const std::optional<V> &value, Apply apply)
{
    if (!value)
        return TPropResult::WrongKind;
    if constexpr (std::is_void_v<std::invoke_result_t<Apply, const V &>>) {
        apply(*value);
        return TPropResult::Done;
    } else {
        return apply(*value);
    }
}

// One property a class takes: its name, letter case ignored, and how it is
// set on an object of the class.
template <class T> struct TPropertySetter
{
    const char *name;
    TPropResult (*set)(T &target, const TFormValue &value);
};

// Sets the property through a class's table; Unknown when no entry has its
// name.
template <class T, std::size_t N>
TPropResult SetFromTable(const TPropertySetter<T> (&table)[N], T &target, const QString &name, const TFormValue &value)
{
    for (const TPropertySetter<T> &entry : table) {
        if (TextUtil::IsName(name, entry.name))
            return entry.set(target, value);
    }
    return TPropResult::Unknown;
}

// SetFromTable, then the properties every visual control has.
template <class T, std::size_t N>
TPropResult SetControlFromTable(const TPropertySetter<T> (&table)[N], T &target, const QString &name,
                                const TFormValue &value)
{
    const TPropResult result = SetFromTable(table, target, name, value);
    return result == TPropResult::Unknown ? SetControlProperty(&target, name, value) : result;
}
