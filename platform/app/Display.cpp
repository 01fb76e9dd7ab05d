/*
 * Settles which display Qt will use before Qt starts, from the arguments and an environment passed
 * in as a function. ChooseDisplay decides, TXConnectionHold then tries an X display, and
 * ChooseOffscreen redirects Qt when there is nothing to open. ChooseOffscreen has to run before
 * the QApplication is made, since Qt reads the variable and the arguments then.
 */
#include "platform/app/Display.h"

#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QThread>

#include <optional>

#ifdef ORVELLIN_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

// Whether the argument is the Qt option, written with one dash or two.
bool isOption(QByteArrayView arg, QByteArrayView option)
{
    // "--platform" without its first dash equals "-platform".
    return arg == option || (arg.startsWith("--") && arg.sliced(1) == option);
}

// The value that follows a Qt option, or nothing when the option is not
// there or has no value after it; a later option wins, as in Qt.
std::optional<QByteArray> optionValue(const QList<QByteArray> &arguments, QByteArrayView option)
{
    std::optional<QByteArray> value;
    // Stops one short of the end so that i + 1 is valid: a trailing "-platform" counts as absent.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (isOption(arguments[i], option))
            value = arguments[i + 1];
    }
    return value;
}

} // namespace

void ChooseOffscreen(int argc, char **argv)
{
    // Static because argv keeps pointing to it after the return.
    static char offscreen[] = "offscreen";
    qputenv("QT_QPA_PLATFORM", offscreen);
    for (int i = 1; i + 1 < argc; ++i) {
        if (isOption(argv[i], "-platform"))
            argv[i + 1] = offscreen;
    }
}

TEnvironment ProcessEnvironment()
{
    return [](const char *variable) { return qgetenv(variable); };
}

TDisplayChoice ChooseDisplay(const QList<QByteArray> &arguments, const TEnvironment &environment)
{
    const std::optional<QByteArray> platformOption = optionValue(arguments, "-platform");
    const std::optional<QByteArray> displayOption = optionValue(arguments, "-display");
    const QByteArray platform = platformOption ? *platformOption : environment("QT_QPA_PLATFORM");
    const QByteArray wayland = environment("WAYLAND_DISPLAY");
    const QByteArray xDisplay = displayOption && !displayOption->isEmpty() ? *displayOption : environment("DISPLAY");

    // With no platform named and WAYLAND_DISPLAY=wayland-1 this is false, and the result is Other,
    // "wayland-1"; with platform "xcb" it is true whatever WAYLAND_DISPLAY holds.
    const bool x11 = platform.isEmpty() ? wayland.isEmpty() : platform.startsWith("xcb");
    if (x11)
        return xDisplay.isEmpty() ? TDisplayChoice{} : TDisplayChoice{TDisplayChoice::System::X11, xDisplay};
    if (platform.isEmpty() || platform.startsWith("wayland"))
        return {TDisplayChoice::System::Other, wayland.isEmpty() ? QByteArray("wayland-0") : wayland};
    return {TDisplayChoice::System::Other, platform};
}

TXConnectionHold::TXConnectionHold(const QByteArray &display, int patienceMs)
{
#ifdef ORVELLIN_HAVE_XCB
    const QDeadlineTimer deadline(patienceMs);
    // The deadline is checked only after a failure, so even a patience of 0 gives one try.
    for (;;) {
        ++m_tries;
        xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(connection) == 0) {
            m_connection = connection;
            return;
        }
        // xcb returns an object even for a failed connection, and it has to be released before the
        // next try.
        xcb_disconnect(connection);
        if (deadline.hasExpired())
            return;
        QThread::msleep(10);
    }
#else
    // m_tries stays 0 here, so Failed() is false.
    Q_UNUSED(display);
    Q_UNUSED(patienceMs);
#endif
}

TXConnectionHold::~TXConnectionHold()
{
#ifdef ORVELLIN_HAVE_XCB
    if (m_connection)
        xcb_disconnect(static_cast<xcb_connection_t *>(m_connection));
#endif
}
