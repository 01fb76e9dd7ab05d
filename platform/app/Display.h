#pragma once

// The display the program is told to use, read from its arguments and
// environment alone, and the X connection that holds an X server steady
// while Qt opens its own.

#include <QByteArray>
#include <QList>

#include <functional>

struct TDisplayChoice
{
    enum class System {
        None,  // nothing names a display or a window system
        X11,   // Qt's xcb platform, on `name`
        Other, // Wayland, offscreen, a framebuffer, ...: Qt opens it itself
    };
    System system = System::None;
    // The X display, the Wayland display or the platform, as a line about
    // it names it.
    QByteArray name;
};

// The value of an environment variable; empty when it is not set.
using TEnvironment = std::function<QByteArray(const char *variable)>;
TEnvironment ProcessEnvironment();

// The window system chosen by the arguments (Qt's -platform and -display,
// also written with two dashes; one without its value counts as not given)
// and the environment (QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY): X11
// where the platform is xcb, or where none is named and WAYLAND_DISPLAY is
// not set. Where Qt prefers Wayland it may still fall back to X11 when the
// Wayland display cannot be opened; that X11 connection is Qt's alone.
TDisplayChoice ChooseDisplay(const QList<QByteArray> &arguments, const TEnvironment &environment);

// Makes Qt start on its offscreen platform, whatever the environment or a
// -platform option names (the option's value is replaced): the program can
// still read its command line and say why it shows no window.
void ChooseOffscreen(int argc, char **argv);

// A connection to an X display, kept open until it is destroyed. An X server
// resets when its last client leaves, and a connection made during the
// reset fails: a failed try is repeated for up to `patienceMs` (a resetting
// server is back within milliseconds). Held while Qt connects, it keeps the
// server from resetting in between.
class TXConnectionHold
{
public:
    TXConnectionHold(const QByteArray &display, int patienceMs);
    ~TXConnectionHold();
    TXConnectionHold(const TXConnectionHold &) = delete;
    TXConnectionHold &operator=(const TXConnectionHold &) = delete;

    bool Opened() const { return m_connection != nullptr; }
    // Tried and never opened. A build without X11 support tries nothing and
    // leaves the display to Qt.
    bool Failed() const { return m_tries > 0 && !m_connection; }
    int Tries() const { return m_tries; }

private:
    void *m_connection = nullptr; // xcb_connection_t
    int m_tries = 0;
};
