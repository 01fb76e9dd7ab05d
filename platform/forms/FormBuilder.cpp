/*
 * Turns a parsed form definition into live children of a window, working from Qt's meta-object
 * data instead of code written per window. A TFormBuild serves one build: it sets the window's own
 * properties, makes the children in listed order while recording them by lower-case name, then
 * fills the window's pointer fields from that record, orders the focus chain and last calls the
 * OnCreate method noted on the way. A step that fails throws EFormError with a line; BuildForm
 * catches it, rolls back and rethrows.
 */
#include "platform/forms/FormBuilder.h"

#include "platform/controls/Component.h"
#include "platform/forms/ControlClasses.h"
#include "platform/controls/FormReader.h"
#include "platform/forms/Forms.h"

#include <QMetaMethod>
#include <QMetaProperty>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

// OnClick counts as an event; On is too short and Only has a lower-case third letter, so those two
// would go to SetProperty as ordinary properties.
bool isEventName(const QString &name)
{
    return name.size() > 2 && name.startsWith(QLatin1String("On")) && name[2].isUpper();
}

QString classNameOf(const QObject &object)
{
    return QString::fromLatin1(object.metaObject()->className());
}

// Returns only on Done; the other results become exceptions, so a component's properties stop
// being applied at the first one refused.
void applyProperty(TComponentProperties *target, const QString &owner, const TFormProperty &property)
{
    switch (target->SetProperty(property.name, property.value)) {
    case TPropResult::Done: return;
    case TPropResult::Unknown:
        throw EFormError(property.line, QStringLiteral("%1 has no property '%2'").arg(owner, property.name));
    case TPropResult::WrongKind:
        throw EFormError(property.line, QStringLiteral("property '%1' of %2 cannot take %3")
                                            .arg(property.name, owner, TFormValue::kindName(property.value.kind)));
    case TPropResult::Unsupported:
        throw EFormError(property.line,
                         QStringLiteral("%1 cannot honour the value given for '%2'").arg(owner, property.name));
    }
}

// The window class's fields that hold a component: pointer properties
// declared below TForm.
template <class Visit> void forEachComponentField(const TForm &form, Visit visit)
{
    // Qt numbers inherited properties first, so starting at TForm's own count skips those of TForm
    // and its bases.
    const QMetaObject *meta = form.metaObject();
    for (int i = TForm::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.metaType().flags() & QMetaType::PointerToQObject)
            visit(property);
    }
}

// A method of the window class by name, letter case ignored.
QMetaMethod findMethod(const TForm &form, const QString &name)
{
    const QMetaObject *meta = form.metaObject();
    for (int i = TForm::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // A signal of the wanted name is passed over: an event can be bound only to a slot or an
        // invokable method.
        if (method.methodType() != QMetaMethod::Slot && method.methodType() != QMetaMethod::Method)
            continue;
        // Among overloads the one with the lowest index wins, and bindEvent then judges that one's
        // arguments; no other overload is tried.
        if (QString::fromLatin1(method.name()).compare(name, Qt::CaseInsensitive) == 0)
            return method;
    }
    return {};
}

// Unlike findMethod, this starts at index 0, so signals inherited from base classes are found too,
// and the letter case must match exactly.
QMetaMethod findSignal(const QObject &component, const QString &event)
{
    const QMetaObject *meta = component.metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod candidate = meta->method(i);
        if (candidate.methodType() == QMetaMethod::Signal && QString::fromLatin1(candidate.name()) == event)
            return candidate;
    }
    return {};
}

class TFormBuild
{
public:
    explicit TFormBuild(TForm &form) : m_form(form), m_className(classNameOf(form)) {}

    void run(const TFormObject &definition)
    {
        if (definition.className != m_className)
            throw EFormError(
                definition.line,
                QStringLiteral("the definition describes %1, not %2").arg(definition.className, m_className));
        m_form.setObjectName(definition.name);
        // Only the window passes a place for OnCreate; for child components it is null.
        applyProperties(&m_form, m_form, definition, &m_onCreate);
        for (const auto &child : definition.children)
            makeComponent(child, definition.name);
        // Needs all the children recorded, and must come before OnCreate, whose handler may use
        // the fields.
        fillFields(definition.line);
        orderFocusChain();
        if (m_onCreate.isValid())
            m_onCreate.invoke(&m_form, Qt::DirectConnection, Q_ARG(QObject *, &m_form));
    }

    // Drops every component made so far and clears the fields that pointed
    // at them.
    void rollback()
    {
        // A copy of the list, because deleting a child takes it out of the window's own list
        // during the loop.
        const QObjectList made = m_form.children();
        for (QObject *child : made) {
            // The object name set by makeComponent marks what the build made; a child the window
            // class creates for itself survives a rollback only while it is unnamed.
            if (!child->objectName().isEmpty())
                delete child;
        }
        forEachComponentField(m_form, [this](const QMetaProperty &property) {
            property.write(&m_form, QVariant::fromValue<QObject *>(nullptr));
        });
    }

private:
    // target and object are the same component seen through two bases: the first takes property
    // values, the second offers the signals that events are bound to.
    void applyProperties(TComponentProperties *target, QObject &object, const TFormObject &definition,
                         QMetaMethod *onCreate)
    {
        for (const auto &property : definition.properties) {
            if (isEventName(property.name))
                bindEvent(object, definition.name, property, onCreate);
            else
                applyProperty(target, definition.className, property);
        }
    }

    void makeComponent(const TFormObject &child, const QString &formName)
    {
        // Checked before CreateControl, whose result is used below without a null test.
        if (!IsControlClass(child.className))
            throw EFormError(child.line, QStringLiteral("unknown class '%1'").arg(child.className));
        if (!child.children.empty())
            throw EFormError(child.children.front().line,
                             QStringLiteral("%1 cannot hold other components").arg(child.name));
        // Button1 and BUTTON1 share one key and so clash, as does a child named like the form.
        const QString key = child.name.toLower();
        if (m_components.count(key) || key == formName.toLower())
            throw EFormError(child.line, QStringLiteral("the name '%1' is used twice").arg(child.name));
        QObject *component = CreateControl(child.className, &m_form);
        component->setObjectName(child.name);
        // The line is kept so that fillFields can point at the component's own entry when it does
        // not fit its field.
        m_components[key] = {component, child.line};
        // A cast across from QObject to a sibling base: every class that CreateControl can make
        // must also derive from TComponentProperties.
        applyProperties(dynamic_cast<TComponentProperties *>(component), *component, child, nullptr);
    }

    // Each pointer field must find its component, while a component without a field is accepted. A
    // missing one has no line of its own, so the form's line is reported.
    void fillFields(int formLine)
    {
        forEachComponentField(m_form, [&](const QMetaProperty &property) {
            const QString name = QString::fromLatin1(property.name());
            const auto found = m_components.find(name.toLower());
            if (found == m_components.end())
                throw EFormError(formLine, QStringLiteral("%1 needs a component named '%2'").arg(m_className, name));
            QObject *component = found->second.first;
            // Reading the field back confirms that it holds this very component; a component of
            // another class is reported as not fitting.
            if (!property.write(&m_form, QVariant::fromValue(component))
                || property.read(&m_form).value<QObject *>() != component)
                throw EFormError(found->second.second,
                                 QStringLiteral("'%1' is a %2, which does not fit the field of %3")
                                     .arg(name, classNameOf(*component), m_className));
        });
    }

    void bindEvent(QObject &component, const QString &componentName, const TFormProperty &property,
                   QMetaMethod *onCreate)
    {
        const QString &event = property.name;
        const QString where = componentName + u'.' + event;
        if (property.value.kind != TFormValue::Identifier)
            throw EFormError(property.line, QStringLiteral("%1 wants the name of a method").arg(where));
        const QMetaMethod method = findMethod(m_form, property.value.text);
        if (!method.isValid())
            throw EFormError(
                property.line,
                QStringLiteral("%1 has no method '%2' for %3").arg(m_className, property.value.text, where));
        const auto wrongArguments = [&] {
            return EFormError(property.line, QStringLiteral("method '%1' does not take the arguments of %2")
                                                 .arg(QString::fromLatin1(method.name()), where));
        };

        // The window's OnCreate is not looked up as a signal. Its method, which must take exactly
        // one QObject *, is stored for run to call after everything else.
        if (&component == &m_form && onCreate && event == QLatin1String("OnCreate")) {
            if (method.parameterCount() != 1 || method.parameterMetaType(0) != QMetaType::fromType<QObject *>())
                throw wrongArguments();
            *onCreate = method;
            return;
        }
        const QMetaMethod signal = findSignal(component, event);
        if (!signal.isValid())
            throw EFormError(property.line, QStringLiteral("%1 has no event %2").arg(classNameOf(component), event));
        // checkConnectArgs alone accepts a method with fewer arguments than the signal. The count
        // test refuses that: a handler for OnError(msg, aSocket) taking only the message is an
        // error.
        if (!QMetaObject::checkConnectArgs(signal, method) || method.parameterCount() != signal.parameterCount())
            throw wrongArguments();
        QObject::connect(&component, signal, &m_form, method);
    }

    void orderFocusChain()
    {
        // Controls with a TabOrder come first in the focus chain, by that
        // number (equal numbers in the order listed); the others follow as
        // created.
        std::vector<std::pair<int, QWidget *>> ordered;
        for (QObject *child : m_form.children()) {
            auto *control = qobject_cast<QWidget *>(child);
            // An invalid value means the child has no TabOrder at all, which differs from a
            // TabOrder of 0.
            const QVariant order = child->property("TabOrder");
            if (control && order.isValid())
                ordered.emplace_back(order.toInt(), control);
        }
        // With A, B and C numbered 2, 0 and 2 the result is B, A, C: a stable sort keeps A ahead
        // of C.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        // Qt 6.4 leaves the chain as it is when the control to move after is
        // followed by the window itself or by a control that takes no focus;
        // a focusable placeholder at the end of the chain, gone afterwards,
        // gives every move a proper successor.
        QWidget placeholder(&m_form);
        placeholder.setFocusPolicy(Qt::StrongFocus);
        // Links each control to the one before it, so fewer than two entries change nothing.
        for (size_t i = 1; i < ordered.size(); ++i)
            QWidget::setTabOrder(ordered[i - 1].second, ordered[i].second);
    }

    TForm &m_form;
    const QString m_className;
    // Stays invalid unless the definition names an OnCreate method; run tests that before calling.
    QMetaMethod m_onCreate;
    std::map<QString, std::pair<QObject *, int>> m_components; // lower-case name -> component, line
};

} // namespace

void BuildForm(TForm &form, const TFormObject &definition)
{
    TFormBuild build(form);
    try {
        build.run(definition);
    } catch (const EFormError &) {
        // Undoes children and fields only: properties already set on the window itself, such as
        // its caption or size, keep their new values.
        build.rollback();
        throw;
    }
}
