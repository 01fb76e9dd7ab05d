/*
 * Works out from arguments and environment which window system a Qt program would use, and can
 * keep an X connection open for the lifetime of an object. The environment is passed in as a
 * function, so the choice can be made for settings other than those of the process. The connection
 * is retried until it succeeds or the given time is over.
 */
#include "platform/Display.h"

#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QThread>

#include <optional>

#ifdef ORVELLIN_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

// The value that follows a Qt option, or nothing when the option is not
// there or has no value after it; a later option wins, as in Qt.
std::optional<QByteArray> optionValue(const QList<QByteArray> &arguments, QByteArrayView option)
{
    // Counting starts at 1 to pass over the program name.
    std::optional<QByteArray> value;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QByteArrayView arg(arguments[i]);
        if (arg.startsWith("--"))
            arg = arg.sliced(1);
        if (arg == option && i + 1 < arguments.size())
            value = arguments[i + 1];
    }
    return value;
}

} // namespace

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
    // An empty -display value counts as none, so DISPLAY decides.
    const QByteArray xDisplay = displayOption && !displayOption->isEmpty() ? *displayOption : environment("DISPLAY");

    // With no platform named, a non-empty WAYLAND_DISPLAY rules out X11 even when DISPLAY is set
    // too.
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
    for (;;) {
        ++m_tries;
        xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(connection) == 0) {
            m_connection = connection;
            return;
        }
        // xcb_connect returns an object even on failure, and that must be released as well. The
        // deadline is checked after the attempt, so a patience of 0 still tries once.
        xcb_disconnect(connection);
        if (deadline.hasExpired())
            return;
        QThread::msleep(10);
    }
#else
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
