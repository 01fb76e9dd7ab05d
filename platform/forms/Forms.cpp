/*
 * Carries a window from its definition text to a built form: the text is found under the runtime
 * class name, parsed, and handed to BuildForm, which calls back into SetProperty for the window's
 * own properties. Failures to find, parse or build leave as EFormError. Apart from building, the
 * code moves a window back inside its screen and announces its closing through a signal.
 */
#include "platform/forms/Forms.h"

#include "platform/forms/FormBuilder.h"
#include "platform/controls/FormReader.h"
#include "platform/base/Resources.h"
#include "platform/base/Strings.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

// what() gives the line and message as one UTF-8 text, while m_error keeps them apart for Line()
// and Message().
EFormError::EFormError(int line, const QString &message)
    : std::runtime_error(TFormError{line, message}.toString().toStdString()), m_error{line, message}
{}

QPoint PlaceInside(const QRect &window, const QRect &area)
{
    if (area.contains(window))
        return window.topLeft();
    // right() is the last column inside, hence the + 1: in an area from 0 to 99, a window 30 wide
    // at x 90 moves to 70. For a window wider than the area, max keeps the upper bound from
    // falling below the lower, as std::clamp requires, and x becomes the left edge.
    const int x = std::clamp(window.x(), area.left(), std::max(area.left(), area.right() + 1 - window.width()));
    const int y = std::clamp(window.y(), area.top(), std::max(area.top(), area.bottom() + 1 - window.height()));
    return {x, y};
}

// ---------------------------------------------------------------- TForm

TForm::TForm(QWidget *parent) : QWidget(parent) {}

TForm::~TForm() = default;

void TForm::Build()
{
    // metaObject() is virtual, so this yields the subclass's name, but not while TForm's own
    // constructor is still running.
    const QString className = QString::fromLatin1(metaObject()->className());
    const TLResource *resource = ProgramResources().Find(className);
    if (!resource)
        throw EFormError(0, QStringLiteral("no form definition is registered for %1").arg(className));
    BuildFrom(resource->Value);
}

void TForm::BuildFrom(const QByteArray &definition)
{
    TFormObject object;
    TFormError error;
    if (!ReadFormDefinition(definition, &object, &error))
        throw EFormError(error.line, error.message);
    BuildForm(*this, object);
}

TPropResult TForm::SetProperty(const QString &name, const TFormValue &value)
{
    // Every control lies inside the client area, so the window never
    // scrolls and the page sizes have no effect.
    static const auto pageSize = [](TForm &, const TFormValue &v) { return Take(IntValue(v), [](int) {}); };
    // Width and height arrive as separate properties, so each client size setter passes the
    // window's present value for the other dimension.
    static const TPropertySetter<TForm> properties[] = {
        {"Caption",
         [](TForm &f, const TFormValue &v) {
             return Take(StringValue(v), [&](const QString &t) { f.setWindowTitle(t); });
         }},
        // The version of the tool that wrote the definition; no effect.
        {"LCLVersion", [](TForm &, const TFormValue &v) { return Take(StringValue(v), [](const QString &) {}); }},
        {"HorzScrollBar.Page", pageSize},
        {"VertScrollBar.Page", pageSize},
        {"ClientWidth",
         [](TForm &f, const TFormValue &v) { return Take(IntValue(v), [&](int n) { f.resize(n, f.height()); }); }},
        {"ClientHeight",
         [](TForm &f, const TFormValue &v) { return Take(IntValue(v), [&](int n) { f.resize(f.width(), n); }); }},
        {"Constraints.MinWidth",
         [](TForm &f, const TFormValue &v) { return Take(IntValue(v), [&](int n) { f.setMinimumWidth(n); }); }},
        {"Constraints.MaxWidth",
         [](TForm &f, const TFormValue &v) { return Take(IntValue(v), [&](int n) { f.setMaximumWidth(n); }); }},
        {"Constraints.MinHeight",
         [](TForm &f, const TFormValue &v) { return Take(IntValue(v), [&](int n) { f.setMinimumHeight(n); }); }},
        {"Constraints.MaxHeight",
         [](TForm &f, const TFormValue &v) { return Take(IntValue(v), [&](int n) { f.setMaximumHeight(n); }); }},
    };
    return SetControlFromTable(properties, *this, name, value);
}

void TForm::closeEvent(QCloseEvent *event)
{
    // Closing is always granted; receivers of Closed are told of it but cannot refuse.
    event->accept();
    Q_EMIT Closed(this);
}

void TForm::KeepOnScreen()
{
    // Null when the window's centre lies on no screen; the primary screen then serves.
    QScreen *screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Position and size both include the window frame, so the title bar is kept inside as well.
    const QPoint place = PlaceInside(QRect(pos(), frameGeometry().size()), screen->availableGeometry());
    if (place != pos())
        move(place);
}

#include "moc_Forms.cpp"
