#pragma once

// The main window as tests and benchmarks drive it: through the clock
// source, the server endpoint, its controls and its timer, as the program
// itself does.

#include "main/main.h"
#include "platform/base/Clock.h"

#include <QDateTime>
#include <QSignalSpy>

#include <memory>

// A clock that stands still at a time the test sets.
class FixedClock
{
public:
    FixedClock() : m_now(QDate(2026, 12, 15), QTime(10, 20, 5))
    {
        SetClockSource([this] { return m_now; });
    }
    ~FixedClock() { SetClockSource({}); }
    FixedClock(const FixedClock &) = delete;
    FixedClock &operator=(const FixedClock &) = delete;

    void set(int h, int m, int s) { m_now.setTime(QTime(h, m, s)); }
    void advanceSeconds(int n) { m_now = m_now.addSecs(n); }
    QDateTime now() const { return m_now; }

private:
    QDateTime m_now;
};

// The main window built from its real form definition, with its timer
// stopped so that a test calls the tick handler itself.
inline std::unique_ptr<TForm1> BuildMainWindow(bool timerRunning = false)
{
    Application.ResetForTesting();
    auto form = std::make_unique<TForm1>();
    form->Build();
    if (!timerRunning)
        form->Timer1->SetEnabled(false);
    return form;
}

// The server that windows created from now on fetch their page from.
inline void UseServer(const QByteArray &host, quint16 port)
{
    SetServerHostName(host);
    SetServerPort(port);
}

// Taps Web; returns how many ticks the fetch took.
inline int TapWeb(TForm1 &form)
{
    QSignalSpy ticks(form.Timer1, &TIdleTimer::OnTimer);
    form.Webbutton->click();
    return int(ticks.count());
}
