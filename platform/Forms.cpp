/*
 * Turns textual form definitions into live windows and runs the application around them.
 * TApplication::Initialize sets up Qt and notes whether a display can be used; CreateForm then
 * passes each new window through adoptForm, which builds it or marks the application as terminated
 * with exit code 1. Building goes through the Qt meta-object of the window class: properties
 * declared there are the component fields, and its slots and invokable methods are the event
 * handlers. Run shows the main window, loops until Terminate, then deletes the windows before the
 * QApplication they depend on.
 */
#include "platform/Forms.h"

#include "platform/Controls.h"
#include "platform/FormReader.h"
#include "platform/Graphics.h"
#include "platform/Html.h"
#include "platform/Net.h"
#include "platform/Resources.h"
#include "platform/Strings.h"

#include <QApplication>

#ifdef ORVELLIN_HAVE_XCB
#include <xcb/xcb.h>
#endif
#include <QCloseEvent>
#include <QAccessibleWidget>
#include <QEventLoop>
#include <QIcon>
#include <QImage>
#include <QMetaProperty>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

// The line goes both into the what() text and into its own field, so callers can print the whole
// or place the message themselves. Build passes 0 when there is no definition to point into.
EFormError::EFormError(int line, const QString &message)
    : std::runtime_error(QStringLiteral("line %1: %2").arg(line).arg(message).toStdString())
    , m_line(line)
    , m_message(message)
{}

namespace {

using Factory = std::function<QObject *(QWidget *parent)>;

// The class names a definition may use, matched with letter case. Each factory hands the form to
// the component as its parent. A class added here must also derive from TComponentProperties,
// because buildFrom casts to that type and uses the result directly.
const std::map<QString, Factory> &componentClasses()
{
    static const std::map<QString, Factory> classes = {
        {QStringLiteral("TImage"), [](QWidget *p) -> QObject * { return new TImage(p); }},
        {QStringLiteral("TLabel"), [](QWidget *p) -> QObject * { return new TLabel(p); }},
        {QStringLiteral("TButton"), [](QWidget *p) -> QObject * { return new TButton(p); }},
        {QStringLiteral("TMemo"), [](QWidget *p) -> QObject * { return new TMemo(p); }},
        {QStringLiteral("TIdleTimer"), [](QWidget *p) -> QObject * { return new TIdleTimer(p); }},
        {QStringLiteral("TLTCPComponent"), [](QWidget *p) -> QObject * { return new TLTCPComponent(p); }},
        {QStringLiteral("TIpHtmlPanel"), [](QWidget *p) -> QObject * { return new TIpHtmlPanel(p); }},
    };
    return classes;
}

bool isEventName(const QString &name)
{
    // The capital after the prefix tells events from ordinary words: "OnClick" is an event, while
    // "Only" is not.
    return name.size() > 2 && name.startsWith(QLatin1String("On")) && name[2].isUpper();
}

// Turns the result of SetProperty into an exception that carries the definition's line. Returning
// normally means that the value was taken.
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

} // namespace

// ---------------------------------------------------------------- TForm

namespace {
// Windows are announced as windows (frames) with their caption, and images
// in the role their owner gives them, named by what they show.
QAccessibleInterface *accessibleControl(const QString &, QObject *object)
{
    if (auto *form = qobject_cast<TForm *>(object); form && form->isWindow())
        return new QAccessibleWidget(form, QAccessible::Window);
    if (auto *image = qobject_cast<TImage *>(object))
        return new QAccessibleWidget(image, image->AccessibleRole());
    // Null leaves the object to Qt's other accessibility factories, so ordinary controls and forms
    // embedded in another widget keep their usual treatment.
    return nullptr;
}
} // namespace

TForm::TForm(QWidget *parent) : QWidget(parent)
{
    // The initialiser of a function-local static runs once, so the factory is installed with the
    // first form and not again for each later one.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleControl);
        return true;
    }();
    (void)factoryInstalled;
}

TForm::~TForm() = default;

// Must be called on a finished object: during the TForm constructor metaObject() would still name
// TForm, and the lookup would miss the derived window class.
void TForm::Build()
{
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
    // A definition that cannot be parsed is refused here, before the window has been touched, so
    // there is nothing to undo.
    if (!ReadFormDefinition(definition, &object, &error))
        throw EFormError(error.line, error.message);
    try {
        buildFrom(object);
    } catch (const EFormError &) {
        // Never leave a half-built window: drop every component made so far
        // and clear the fields that pointed at them.
        const QObjectList made = children();
        // The loop walks a copy of the list because each deletion takes the child out of
        // children(). buildFrom names a component right after making it, and that name is what
        // marks it for removal here.
        for (QObject *child : made) {
            if (!child->objectName().isEmpty())
                delete child;
        }
        const QMetaObject *meta = metaObject();
        // Starting at TForm's own property count skips what QWidget and TForm declare, so only
        // fields added by the window class are cleared.
        for (int i = TForm::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.metaType().flags() & QMetaType::PointerToQObject)
                property.write(this, QVariant::fromValue<QObject *>(nullptr));
        }
        throw;
    }
}

// The order matters: components must exist before the fields can point at them, and OnCreate runs
// last so that its handler finds the fields filled and the other events connected.
void TForm::buildFrom(const TFormObject &definition)
{
    const QString className = QString::fromLatin1(metaObject()->className());
    if (definition.className != className)
        throw EFormError(definition.line,
                         QStringLiteral("the definition describes %1, not %2").arg(definition.className, className));
    setObjectName(definition.name);

    // Filled by bindEvent when the form names an OnCreate handler. It stays invalid otherwise, and
    // nothing is called at the end.
    QMetaMethod onCreate;
    for (const auto &property : definition.properties) {
        if (isEventName(property.name))
            bindEvent(this, definition.name, property.name, property.value, property.line, &onCreate);
        else
            applyProperty(this, definition.className, property);
    }

    // The lower-case key makes "Button1" and "button1" the same name. The line is kept so that a
    // component of the wrong type can be reported where it was declared.
    std::map<QString, std::pair<QObject *, int>> components; // lower-case name -> component, line
    for (const auto &child : definition.children) {
        const auto factory = componentClasses().find(child.className);
        if (factory == componentClasses().end())
            throw EFormError(child.line, QStringLiteral("unknown class '%1'").arg(child.className));
        if (!child.children.empty())
            throw EFormError(child.children.front().line,
                             QStringLiteral("%1 cannot hold other components").arg(child.name));
        const QString key = child.name.toLower();
        // The form's own name is taken as well, so no component may share it.
        if (components.count(key) || key == definition.name.toLower())
            throw EFormError(child.line, QStringLiteral("the name '%1' is used twice").arg(child.name));

        QObject *component = factory->second(this);
        // The name is set before any property is applied. If a property then fails, BuildFrom can
        // still recognise the component as one to delete.
        component->setObjectName(child.name);
        components[key] = {component, child.line};
        auto *target = dynamic_cast<TComponentProperties *>(component);
        for (const auto &property : child.properties) {
            if (isEventName(property.name))
                bindEvent(component, child.name, property.name, property.value, property.line, nullptr);
            else
                applyProperty(target, child.className, property);
        }
    }

    // Fill the window class's component fields.
    const QMetaObject *meta = metaObject();
    // Each pointer property of the window class must find a component of its name, whatever the
    // letter case. Components without a matching property are allowed, and properties of other
    // types are passed over.
    for (int i = TForm::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!(property.metaType().flags() & QMetaType::PointerToQObject))
            continue;
        const auto found = components.find(QString::fromLatin1(property.name()).toLower());
        if (found == components.end())
            throw EFormError(
                definition.line,
                QStringLiteral("%1 needs a component named '%2'").arg(className, QString::fromLatin1(property.name())));
        QObject *component = found->second.first;
        // Converting to the field's pointer type can yield null when the component is of another
        // class, so a write that reports success is not enough. Reading the value back shows
        // whether the field really holds this component.
        if (!property.write(this, QVariant::fromValue(component))
            || property.read(this).value<QObject *>() != component)
            throw EFormError(found->second.second,
                             QStringLiteral("'%1' is a %2, which does not fit the field of %3")
                                 .arg(QString::fromLatin1(property.name()),
                                      QString::fromLatin1(component->metaObject()->className()), className));
    }

    orderFocusChain();

    if (onCreate.isValid())
        onCreate.invoke(this, Qt::DirectConnection, Q_ARG(QObject *, this));
}

void TForm::orderFocusChain()
{
    // Controls with a TabOrder come first in the focus chain, by that number
    // (equal numbers in the order listed); the others follow as created.
    std::vector<std::pair<int, QWidget *>> ordered;
    for (QObject *child : children()) {
        auto *control = qobject_cast<QWidget *>(child);
        const QVariant order = child->property("TabOrder");
        // Reading an undeclared property gives an invalid QVariant, so controls without TabOrder
        // are left out, as are children that are not widgets, such as timers.
        if (control && order.isValid())
            ordered.emplace_back(order.toInt(), control);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // Qt 6.4 leaves the chain as it is when the control to move after is
    // followed by the window itself or by a control that takes no focus; a
    // focusable placeholder at the end of the chain, gone afterwards, gives
    // every move a proper successor.
    QWidget placeholder(this);
    // The placeholder is created after the children were collected, so it is not in the sorted
    // list. It is destroyed when the function returns.
    placeholder.setFocusPolicy(Qt::StrongFocus);
    // Each call places one control directly after its predecessor. With A, B and C numbered 2, 0
    // and 1, the sorted list is B, C, A, and the calls link B to C, then C to A. A list of one or
    // none needs no call.
    for (size_t i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1].second, ordered[i].second);
}

QMetaMethod TForm::findMethod(const QString &name) const
{
    const QMetaObject *meta = metaObject();
    // The search starts after TForm's own methods, so a definition can name only handlers of the
    // window class and not inherited slots such as close(). Signals and constructors are skipped,
    // and the first match wins.
    for (int i = TForm::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Slot && method.methodType() != QMetaMethod::Method)
            continue;
        if (QString::fromLatin1(method.name()).compare(name, Qt::CaseInsensitive) == 0)
            return method;
    }
    return {};
}

// Connects one event to a handler of the window, or stores the handler in onCreate for later. The
// method is looked up first, so a misspelt handler is reported before a misspelt event.
void TForm::bindEvent(QObject *component, const QString &componentName, const QString &event, const TFormValue &value,
                      int line, QMetaMethod *onCreate)
{
    const QString where = componentName + u'.' + event;
    if (value.kind != TFormValue::Identifier)
        throw EFormError(line, QStringLiteral("%1 wants the name of a method").arg(where));
    const QMetaMethod method = findMethod(value.text);
    const QString className = QString::fromLatin1(metaObject()->className());
    if (!method.isValid())
        throw EFormError(line, QStringLiteral("%1 has no method '%2' for %3").arg(className, value.text, where));

    // OnCreate is no signal but a single call made by buildFrom, so the handler is only
    // remembered. Child components pass a null onCreate and are treated like any other sender of
    // signals.
    if (component == this && onCreate && event == QLatin1String("OnCreate")) {
        if (method.parameterCount() != 1 || method.parameterMetaType(0) != QMetaType::fromType<QObject *>())
            throw EFormError(line, QStringLiteral("method '%1' does not take the arguments of %2")
                                       .arg(QString::fromLatin1(method.name()), where));
        *onCreate = method;
        return;
    }

    const QMetaObject *meta = component->metaObject();
    QMetaMethod signal;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod candidate = meta->method(i);
        // Event names must match the signal exactly, letter case included, unlike the handler
        // names.
        if (candidate.methodType() == QMetaMethod::Signal && QString::fromLatin1(candidate.name()) == event) {
            signal = candidate;
            break;
        }
    }
    if (!signal.isValid())
        throw EFormError(line, QStringLiteral("%1 has no event %2").arg(QString::fromLatin1(meta->className()), event));
    // Qt accepts a receiver that takes fewer arguments than the signal sends. Comparing the counts
    // rules that out: a handler without parameters passes the first test for a signal with one
    // argument but fails the second.
    if (!QMetaObject::checkConnectArgs(signal, method) || method.parameterCount() != signal.parameterCount())
        throw EFormError(line, QStringLiteral("method '%1' does not take the arguments of %2")
                                   .arg(QString::fromLatin1(method.name()), where));
    QObject::connect(component, signal, this, method);
}

// Handles the properties that mean something special for a window and leaves the others to
// SetControlProperty. The kind of the value is checked before anything is changed.
TPropResult TForm::SetProperty(const QString &name, const TFormValue &value)
{
    int n = 0;
    QString text;
    if (IsName(name, "Caption")) {
        if (!ValueToString(value, &text))
            return TPropResult::WrongKind;
        setWindowTitle(text);
        return TPropResult::Done;
    }
    if (IsName(name, "LCLVersion")) {
        // The version of the tool that wrote the definition; no effect.
        return ValueToString(value, &text) ? TPropResult::Done : TPropResult::WrongKind;
    }
    if (IsName(name, "HorzScrollBar.Page") || IsName(name, "VertScrollBar.Page")) {
        // Every control lies inside the client area, so the window never
        // scrolls and the page sizes have no effect.
        return ValueToInt(value, &n) ? TPropResult::Done : TPropResult::WrongKind;
    }
    if (IsName(name, "ClientWidth") || IsName(name, "ClientHeight")
        || name.startsWith(QLatin1String("Constraints."), Qt::CaseInsensitive)) {
        if (!ValueToInt(value, &n))
            return TPropResult::WrongKind;
        // Each size property changes one dimension and keeps the other, so they may come in either
        // order: width 400 followed by height 300 gives 400 by 300, as does the reverse.
        if (IsName(name, "ClientWidth"))
            resize(n, height());
        else if (IsName(name, "ClientHeight"))
            resize(width(), n);
        else if (IsName(name, "Constraints.MinWidth"))
            setMinimumWidth(n);
        else if (IsName(name, "Constraints.MaxWidth"))
            setMaximumWidth(n);
        else if (IsName(name, "Constraints.MinHeight"))
            setMinimumHeight(n);
        else if (IsName(name, "Constraints.MaxHeight"))
            setMaximumHeight(n);
        else
            return TPropResult::Unknown;
        return TPropResult::Done;
    }
    return SetControlProperty(this, name, value);
}

void TForm::closeEvent(QCloseEvent *event)
{
    // Initialize turns off Qt's quitting on the last closed window, so closing the main window has
    // to end the loop from here. Closing another form leaves the application running.
    if (Application.MainForm() == this)
        Application.Terminate();
    event->accept();
}

void TForm::KeepOnScreen()
{
    QScreen *screen = QGuiApplication::screenAt(geometry().center());
    // The centre may lie on no screen, for instance after a monitor was removed; the primary
    // screen then serves. Without any screen the window stays where it is.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // pos() is the corner of the frame, so the size has to include the title bar and borders too.
    const QRect window(pos(), frameGeometry().size());
    if (area.contains(window))
        return;
    // right() is the last pixel inside, hence the added 1. In an area from 0 to 1919, a window 400
    // wide at 1700 has 1520 as its limit and moves there. For one 2000 wide the limit would be
    // -80; max raises it to 0, because clamp requires an upper bound not below the lower, and the
    // left edge stays visible.
    const int x = std::clamp(window.x(), area.left(), std::max(area.left(), area.right() + 1 - window.width()));
    const int y = std::clamp(window.y(), area.top(), std::max(area.top(), area.bottom() + 1 - window.height()));
    move(x, y);
}

// ---------------------------------------------------------------- TApplication

TApplication Application;

TApplication::TApplication() = default;

TApplication::~TApplication() = default;

void TApplication::SetTitle(const QString &title)
{
    m_title = title;
    QCoreApplication::setApplicationName(title);
}

namespace {
// Whether the environment or the arguments name a window system to use.
// Where a Qt option (-platform, -display; also written with two dashes)
// stands among the arguments, or 0 when it is not there.
int optionAt(int argc, char **argv, QByteArrayView option)
{
    for (int i = 1; i < argc; ++i) {
        QByteArrayView arg(argv[i]);
        if (arg.startsWith("--"))
            arg = arg.sliced(1);
        if (arg == option)
            return i;
    }
    // Position 0 holds the program name, so 0 can mean "not found" and callers can use the result
    // as a truth value.
    return 0;
}

// Tells only that a display or platform is named, not that it can be opened; unreachableXDisplay
// tries that for X11.
bool DisplayNamed(int argc, char **argv)
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || optionAt(argc, argv, "-platform")
           || optionAt(argc, argv, "-display");
}

// The value that follows a Qt option; empty when the option is not there.
QByteArray optionValue(int argc, char **argv, QByteArrayView option)
{
    const int at = optionAt(argc, argv, option);
    return at > 0 && at + 1 < argc ? QByteArray(argv[at + 1]) : QByteArray();
}

// The X display the program would open, when it would use X11 and the
// display cannot be opened; empty otherwise. Qt would stop the program with
// an abort.
QByteArray unreachableXDisplay(int argc, char **argv)
{
#ifdef ORVELLIN_HAVE_XCB
    QByteArray platform = optionValue(argc, argv, "-platform");
    if (platform.isEmpty())
        platform = qgetenv("QT_QPA_PLATFORM");
    // An explicit platform decides by its name. Without one, X11 is assumed unless WAYLAND_DISPLAY
    // is set.
    const bool x11 = platform.isEmpty() ? qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") : platform.startsWith("xcb");
    if (!x11)
        return {};
    QByteArray display = optionValue(argc, argv, "-display");
    if (display.isEmpty())
        display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return {};
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    // The connection was only a probe. It is released on failure as well, since xcb_connect
    // returns an object in either case.
    xcb_disconnect(connection);
    return reachable ? QByteArray() : display;
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return {};
#endif
}
} // namespace

void TApplication::Initialize()
{
    // QApplication keeps references to argc and argv for as long as it lives, so these need static
    // storage rather than the stack of this call.
    static int argc = 1;
    static char name[] = "orvellin";
    static char *argv[] = {name, nullptr};
    Initialize(argc, argv);
}

void TApplication::Initialize(int &argc, char **argv)
{
    // An application object that already exists is left as it is, and m_app stays empty because
    // this class does not own that object.
    if (!QCoreApplication::instance()) {
#ifdef Q_OS_LINUX
        // Without a display the program can still answer --help and
        // --version and reject a bad command line; only the window needs one.
        m_noDisplay = !DisplayNamed(argc, argv);
        if (!m_noDisplay)
            m_unreachableDisplay = unreachableXDisplay(argc, argv);
        // The offscreen platform needs no display, which lets QApplication start anyway. The two
        // members remember the problem, and adoptForm reports it when a window is asked for.
        if (m_noDisplay || !m_unreachableDisplay.isEmpty())
            qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
        m_app = std::make_unique<QApplication>(argc, argv);
        if (m_noDisplay || !m_unreachableDisplay.isEmpty())
            qunsetenv("QT_QPA_PLATFORM");
    }
    // With this off, Terminate alone decides when the main loop ends, even while no window is
    // visible.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("orvellin"));
    DefaultFontFamily(); // registers the shipped face before anything draws text
    if (const TLResource *icon = ProgramResources().Find(QStringLiteral("MAINICON"))) {
        const QImage image = QImage::fromData(icon->Value, "ICO");
        // A missing or unreadable icon does not stop start-up; the windows just go without it.
        if (!image.isNull())
            QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
    }
}

// Returns whether the form was built. On false CreateForm destroys the form and leaves the
// caller's pointer untouched; on true the form lives on until Run deletes it. Each failure also
// sets the terminated flag, which makes Run return without showing anything.
bool TApplication::adoptForm(TForm *form)
{
    if (!m_unreachableDisplay.isEmpty()) {
        std::fprintf(stderr,
                     "orvellin: cannot open the display %s: set DISPLAY or WAYLAND_DISPLAY, or run with -platform "
                     "offscreen\n",
                     m_unreachableDisplay.constData());
        m_exitCode = 1;
        m_terminated = true;
        return false;
    }
    if (m_noDisplay) {
        std::fputs("orvellin: no display: set DISPLAY or WAYLAND_DISPLAY, or run with -platform offscreen\n", stderr);
        m_exitCode = 1;
        m_terminated = true;
        return false;
    }
    if (QGuiApplication::screens().isEmpty()) {
        // Qt would stop the program with an abort on creating the window.
        const QString platform = QGuiApplication::platformName();
        std::fprintf(stderr, "orvellin: the %s window system found no screen%s\n", qPrintable(platform),
                     platform == QLatin1String("linuxfb")
                         ? " (it needs a framebuffer device: /dev/fb0, or name one with -platform linuxfb:fb=DEVICE)"
                         : "");
        m_exitCode = 1;
        m_terminated = true;
        return false;
    }
    try {
        form->Build();
    } catch (const EFormError &error) {
        std::fprintf(stderr, "orvellin: cannot build the window %s: %s\n", form->metaObject()->className(),
                     error.what());
        m_exitCode = 1;
        m_terminated = true;
        return false;
    }
    // Only the first form built becomes the main window; later ones do not replace it.
    if (!m_mainForm)
        m_mainForm = form;
    return true;
}

void TApplication::Run()
{
    if (m_terminated || !m_mainForm) {
        // Qt is torn down here, not among the program's static objects.
        m_app.reset();
        return;
    }
    m_mainForm->KeepOnScreen();
    m_mainForm->show();
    QEventLoop loop;
    m_loop = &loop;
    // Showing the window can already run handlers that call Terminate. If that happened before
    // m_loop was set, there was no loop to exit, so the flag is checked before entering one.
    if (!m_terminated)
        loop.exec();
    m_loop = nullptr;
    // Finalisation: the windows go with the application.
    const QWidgetList windows = QApplication::topLevelWidgets();
    // The forms must go before m_app is reset, because widgets cannot outlive the QApplication.
    // Forms nested in another widget are not in this list; they are destroyed with their parent.
    for (QWidget *window : windows) {
        if (qobject_cast<TForm *>(window))
            delete window;
    }
    m_mainForm = nullptr;
    m_app.reset();
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::HandleMessage()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TApplication::Terminate()
{
    // The flag also covers requests made while no loop is running: Run checks it before it starts.
    // The exit code given to the loop is not read there; callers get it from ExitCode().
    m_terminated = true;
    if (m_loop)
        m_loop->exit(m_exitCode);
}

// Clears the run state only. The QApplication and the findings about the display stay, and the
// former main window is forgotten, not deleted.
void TApplication::ResetForTesting()
{
    m_terminated = false;
    m_exitCode = 0;
    m_mainForm = nullptr;
}

#include "moc_Forms.cpp"
