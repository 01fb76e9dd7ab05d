#pragma once

// What this process holds and spends: its resident memory, as the kernel
// counts it, the CPU time of the calling thread and how long it waited for
// a core; and whether it runs
// under the sanitizers, which make it slower and keep freed memory in
// quarantine (so that its memory figures say nothing).

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>

#include <ctime>

#if defined(ORVELLIN_SANITIZED)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

inline qint64 ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// The CPU time of the calling thread, in µs. On a busy machine a thread may
// wait for a core at any moment: its CPU time, unlike the wall time, does
// not count the wait. Other threads (a test server's) are not counted.
inline qint64 ThreadCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// How long the calling thread has waited for a core, in µs: the time it was
// ready to run while other threads ran (the kernel's schedstat), or -1 where
// the kernel does not count it. Taken from a stretch of wall time, it
// leaves what the thread itself spent or slept, however busy the machine.
inline qint64 ThreadWaitForCoreUs()
{
    QFile schedstat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!schedstat.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = schedstat.readAll().simplified().split(' ');
    bool ok = false;
    const qint64 waitedNs = fields.size() >= 2 ? fields[1].toLongLong(&ok) : 0;
    return ok ? waitedNs / 1000 : -1;
}

// The calling thread's time since start(), in ms: the wall time, and the
// wall time less the thread's waits for a core (all of it where the kernel
// does not count them), which a machine busy with other work does not
// stretch. Started and read on the same thread.
class OnACoreTimer
{
public:
    void start()
    {
        m_wall.start();
        m_waitedUs = ThreadWaitForCoreUs();
    }
    qint64 wallMs() const { return m_wall.elapsed(); }
    qint64 elapsedMs() const
    {
        const qint64 waitedUs = ThreadWaitForCoreUs();
        const qint64 waited = m_waitedUs < 0 || waitedUs < 0 ? 0 : (waitedUs - m_waitedUs) / 1000;
        return m_wall.elapsed() - waited;
    }

private:
    QElapsedTimer m_wall;
    qint64 m_waitedUs = -1;
};
