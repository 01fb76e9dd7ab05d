#pragma once

// Reaches into the main window's state for tests and benchmarks.

#include "platform/Clock.h"
#include "main/main.h"

#include <QDateTime>

#include <memory>

struct TForm1Probe
{
    static QByteArrayList &hostParams(TForm1 &f) { return f.FHostParams; }
    static qint32 &ticks(TForm1 &f) { return f.FTicks; }
    static qint32 &lastSecond(TForm1 &f) { return f.FLastSecond; }
    static qint32 &lastMinute(TForm1 &f) { return f.FLastMinute; }
    static qint32 &idleCountdown(TForm1 &f) { return f.FIdleCountdown; }
    static bool &pageComplete(TForm1 &f) { return f.FPageComplete; }
    static std::vector<TPoint> &hourHand(TForm1 &f) { return f.FHourHand; }
    static std::vector<TPoint> &minuteHand(TForm1 &f) { return f.FMinuteHand; }
    static TPoint &secondTip(TForm1 &f) { return f.FSecondTip; }
    static TColor faceColor(TForm1 &f) { return f.FFaceColor; }
    static void takeChunk(TForm1 &f, QByteArrayView chunk) { f.takechunk(chunk); }
    static void resetReply(TForm1 &f)
    {
        f.Memo1->Clear();
        f.FReply.Reset();
        f.FPageComplete = false;
    }
    static void showPage(TForm1 &f) { f.showpage(); }
};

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

// Points the page fetch at a server.
inline void PointAt(TForm1 &form, const QByteArray &host, quint16 port)
{
    auto &params = TForm1Probe::hostParams(form);
    params[0] = host;
    params[1] = QByteArray::number(port);
    params[3] = "Host: " + host;
}

// Taps Web; returns how many ticks the fetch took.
inline int TapWeb(TForm1 &form)
{
    const int before = TForm1Probe::ticks(form);
    form.Webbutton->click();
    return TForm1Probe::ticks(form) - before;
}

// The lines of a memo, such as the connection log.
inline QList<QByteArray> LinesOf(const TMemo &memo)
{
    QList<QByteArray> lines;
    for (int i = 0; i < memo.Lines().Count(); ++i)
        lines << memo.Lines()[i];
    return lines;
}
