#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QApplication;
class QEventLoop;
class TForm;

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
    // The name the application's own lines on standard error begin with;
    // set before Initialize, which otherwise takes the command's file name.
    void SetCommandName(const QByteArray &name) { m_commandName = name; }

    // Sets up the window system, the controls' accessibility and the
    // "MAINICON" resource as the icon. Qt takes its own options (-platform,
    // -display, -style, ...) out of the arguments; the rest stay for the
    // program. With no display named (see ChooseDisplay), or an X display
    // that cannot be opened, the application still starts, so that the
    // program can read its command line, but no window can be created:
    // CreateForm says so with a hint and Run() returns at once with exit
    // code 1. A display that fails while Qt opens it ends the program with
    // the same line and status 1.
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
    // Why no window can be made, or empty when one can.
    QByteArray refusal() const;
    void refuse(const QByteArray &reason);

    QString m_title;
    QByteArray m_commandName;
    std::unique_ptr<QApplication> m_app;
    TForm *m_mainForm = nullptr;
    QEventLoop *m_loop = nullptr;
    bool m_terminated = false;
    int m_exitCode = 0;
    bool m_noDisplay = false;
    QByteArray m_unreachableDisplay; // an X display named but not there
};

extern TApplication Application;
