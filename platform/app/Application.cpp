#include "platform/app/Application.h"

#include "platform/app/Accessibility.h"
#include "platform/app/Display.h"
#include "platform/forms/Forms.h"
#include "platform/controls/Graphics.h"
#include "platform/base/Resources.h"

#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QImage>
#include <QLoggingCategory>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

TApplication Application;

namespace {

Q_LOGGING_CATEGORY(lcDisplay, "orvellin.display", QtWarningMsg)

// The hint every line about a missing display ends with.
constexpr char kDisplayHint[] = "set DISPLAY or WAYLAND_DISPLAY, or run with -platform offscreen";

// The refusal for a display named that cannot be opened.
QByteArray cannotOpen(const QByteArray &display)
{
    return "cannot open the display " + display + ": " + kDisplayHint;
}

// Qt stops the program with an abort when the window system it is given
// cannot be opened after all (a server gone or resetting between the
// program's own check and Qt's connection): while Qt opens it, such a stop
// is the program's one line and status 1 instead. Qt's messages before it
// are held back meanwhile: dropped when the stop comes, passed on when Qt
// has started.
struct HeldMessage
{
    QtMsgType type;
    QByteArray category;
    QString text;
};
QByteArray g_fatalLine;
QtMessageHandler g_previousHandler = nullptr;
QList<HeldMessage> g_held;

void endOnFatal(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        g_held.append({type, QByteArray(context.category ? context.category : ""), message});
        return;
    }
    std::fputs(g_fatalLine.constData(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

void passHeldMessagesOn()
{
    qInstallMessageHandler(g_previousHandler);
    for (const HeldMessage &m : std::exchange(g_held, {})) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
        g_previousHandler(m.type, context, m.text);
    }
}

QList<QByteArray> argumentList(int argc, char **argv)
{
    QList<QByteArray> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    return arguments;
}

} // namespace

TApplication::TApplication() = default;

TApplication::~TApplication() = default;

void TApplication::SetTitle(const QString &title)
{
    m_title = title;
    QCoreApplication::setApplicationName(title);
}

void TApplication::Initialize()
{
    static int argc = 1;
    static char name[] = "orvellin";
    static char *argv[] = {name, nullptr};
    Initialize(argc, argv);
}

void TApplication::Initialize(int &argc, char **argv)
{
    if (m_commandName.isEmpty() && argc > 0)
        m_commandName = QByteArray(argv[0]).split('/').last();
    if (!QCoreApplication::instance()) {
#ifdef Q_OS_LINUX
        const TDisplayChoice display = ChooseDisplay(argumentList(argc, argv), ProcessEnvironment());
        m_noDisplay = display.system == TDisplayChoice::System::None;
        // Kept open until Qt has its own connection.
        std::optional<TXConnectionHold> hold;
        if (display.system == TDisplayChoice::System::X11) {
            hold.emplace(display.name, 1000);
            if (hold->Failed())
                m_unreachableDisplay = display.name;
            // An X server that resets when its last client leaves refuses
            // connections for a moment: a start then has to try again.
            if (hold->Tries() > 1)
                qCDebug(lcDisplay).nospace()
                    << "the display " << display.name.constData() << " answered after " << hold->Tries() << " tries";
        }
        const bool offscreen = m_noDisplay || !m_unreachableDisplay.isEmpty();
        if (offscreen)
            ChooseOffscreen(argc, argv);
        g_fatalLine = m_commandName + ": " + cannotOpen(display.name) + '\n';
        g_previousHandler = qInstallMessageHandler(endOnFatal);
#endif
        m_app = std::make_unique<QApplication>(argc, argv);
#ifdef Q_OS_LINUX
        passHeldMessagesOn();
        if (offscreen)
            qunsetenv("QT_QPA_PLATFORM");
#endif
    }
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("orvellin"));
    InstallAccessibleControls();
    DefaultFontFamily(); // registers the shipped face before anything draws text
    if (const TLResource *icon = ProgramResources().Find(QStringLiteral("MAINICON"))) {
        const QImage image = QImage::fromData(icon->Value, "ICO");
        if (!image.isNull())
            QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
    }
}

QByteArray TApplication::refusal() const
{
    if (!m_unreachableDisplay.isEmpty())
        return cannotOpen(m_unreachableDisplay);
    if (m_noDisplay)
        return QByteArray("no display: ") + kDisplayHint;
    if (QGuiApplication::screens().isEmpty()) {
        // Qt would stop the program with an abort on creating the window.
        const QString platform = QGuiApplication::platformName();
        return "the " + platform.toLocal8Bit() + " window system found no screen"
               + (platform == QLatin1String("linuxfb")
                      ? " (it needs a framebuffer device: /dev/fb0, or name one with -platform linuxfb:fb=DEVICE)"
                      : "");
    }
    return {};
}

void TApplication::refuse(const QByteArray &reason)
{
    std::fprintf(stderr, "%s: %s\n", m_commandName.constData(), reason.constData());
    m_exitCode = 1;
    m_terminated = true;
}

bool TApplication::adoptForm(TForm *form)
{
    if (const QByteArray reason = refusal(); !reason.isEmpty()) {
        refuse(reason);
        return false;
    }
    try {
        form->Build();
    } catch (const EFormError &error) {
        refuse(QByteArray("cannot build the window ") + form->metaObject()->className() + ": " + error.what());
        return false;
    }
    if (!m_mainForm) {
        m_mainForm = form;
        QObject::connect(form, &TForm::Closed, form, [this](TForm *closed) {
            if (closed == m_mainForm)
                Terminate();
        });
    }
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
    if (!m_terminated)
        loop.exec();
    m_loop = nullptr;
    // Finalisation: the windows go with the application.
    const QWidgetList windows = QApplication::topLevelWidgets();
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
    m_terminated = true;
    if (m_loop)
        m_loop->exit(m_exitCode);
}

void TApplication::ResetForTesting()
{
    m_terminated = false;
    m_exitCode = 0;
    m_mainForm = nullptr;
}
