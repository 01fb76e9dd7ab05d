#pragma once

#include "platform/Component.h"

#include <QByteArray>
#include <QMetaMethod>
#include <QString>
#include <QWidget>

#include <memory>
#include <stdexcept>

class QApplication;
class QEventLoop;
struct TFormObject;

// Raised when a form definition cannot be turned into a window.
class EFormError : public std::runtime_error
{
public:
    EFormError(int line, const QString &message);
    int Line() const { return m_line; }
    QString Message() const { return m_message; }

private:
    int m_line;
    QString m_message;
};

// A window built from its form definition: the definition registered in the
// program's resource list under the window class's name. Building creates
// the controls in the listed order, sets their properties, fills the class's
// component fields (pointer properties named like the components), binds each
// event to the window's method of that name (letter case ignored), orders the
// focus chain by the controls' TabOrder and lastly runs the OnCreate handler. Anything it cannot do stops the build
// with an EFormError naming the line, and leaves no control behind.
class TForm : public QWidget, public TComponentProperties
{
    Q_OBJECT
public:
    explicit TForm(QWidget *parent = nullptr);
    ~TForm() override;

    // Builds from the definition registered under this class's name.
    void Build();
    // Builds from the given definition text.
    void BuildFrom(const QByteArray &definition);

    TPropResult SetProperty(const QString &name, const TFormValue &value) override;

    // Moves the window just inside its screen's available area when its
    // position would put part of it outside; keeps it where it is otherwise.
    void KeepOnScreen();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildFrom(const TFormObject &definition);
    void orderFocusChain();
    QMetaMethod findMethod(const QString &name) const;
    void bindEvent(QObject *component, const QString &componentName, const QString &event, const TFormValue &value,
                   int line, QMetaMethod *onCreate);
};

// The application object: its title, start-up, the main message loop and the
// terminate request.
class TApplication
{
public:
    TApplication();
    ~TApplication();

    // The application's name, apart from any window caption.
    void SetTitle(const QString &title);
    QString Title() const { return m_title; }

    // Sets up the window system and takes the "MAINICON" resource as the
    // icon. Qt takes its own options (-platform, -display, -style, ...) out
    // of the arguments; the rest stay for the program. With no display named
    // (no DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM, -platform or -display)
    // the application still starts, so that the program can read its command
    // line, but no window can be created: CreateForm says so with a hint and
    // Run() returns at once with exit code 1.
    void Initialize(int &argc, char **argv);
    void Initialize();

    // Builds a window of class T from its form definition. The first window
    // created becomes the main window. A definition that cannot be built
    // stops start-up: the message names the line, and Run() returns at once.
    template <class T> void CreateForm(T *&reference)
    {
        auto form = std::make_unique<T>();
        if (!adoptForm(form.get()))
            return;
        reference = form.release();
    }

    // Shows the main window and processes messages until Terminate().
    // Afterwards the windows are destroyed. Without a main window, or
    // terminated already, it only closes down the window system.
    void Run();

    // Handles every pending message, then returns; does not wait for more.
    void ProcessMessages();
    // Handles every pending message; when none is pending, sleeps until one
    // arrives (a tick, a socket event, input) and handles it. A loop that
    // waits for a condition set by handlers costs nothing between events.
    void HandleMessage();

    // Only marks the application as terminated. The main loop ends once
    // control is back in it, so a request made inside a nested wait or dialog
    // takes effect after that has returned.
    void Terminate();
    bool Terminated() const { return m_terminated; }

    TForm *MainForm() const { return m_mainForm; }
    int ExitCode() const { return m_exitCode; }

    // Lets a test start again after a terminate request.
    void ResetForTesting();

private:
    bool adoptForm(TForm *form);

    QString m_title;
    std::unique_ptr<QApplication> m_app;
    TForm *m_mainForm = nullptr;
    QEventLoop *m_loop = nullptr;
    bool m_terminated = false;
    int m_exitCode = 0;
    bool m_noDisplay = false;
    QByteArray m_unreachableDisplay; // an X display named but not there
};

extern TApplication Application;
