// Misbehaving servers and hostile pages against the real window on the real
// 250 ms timer and the real clock: no crash, no freeze (the tick keeps
// coming and the dial is redrawn every second), memory bounded, and the
// promised log lines.
#include "support/http_server.h"
#include "support/lines.h"
#include "support/row_name.h"
#include "support/window.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace {

using Step = TestServer::Step;

// Timing goals hold for the normal build; a sanitized build runs the same
// rows for memory errors, with room for its slower code.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSlack = 3;
#else
constexpr int kSlack = 1;
#endif
const QByteArray kHeader = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";

// CPU time of the calling thread, the one that runs the window, in ms. The
// test server's own thread is not counted.
qint64 threadCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Records when the tick arrives and when the dial's picture changes (the
// second hand moves every second). The picture, not the paint events, is
// watched: while a page covers the dial, the window rightly paints nothing
// under it.
class Liveness : public QObject
{
public:
    explicit Liveness(TForm1 &form)
    {
        // Connected after the window's own handler, so each tick has drawn.
        connect(form.Timer1, &TIdleTimer::OnTimer, this, [this, &form] {
            ticks << clock.elapsed();
            if (form.img1->Bitmap() != dial) {
                dial = form.img1->Bitmap();
                paints << clock.elapsed();
            }
        });
        clock.start();
    }
    qint64 longestTickGap() const { return longestGap(ticks); }
    qint64 longestPaintGap() const { return longestGap(paints); }
    QList<qint64> ticks;
    QList<qint64> paints;

private:
    static qint64 longestGap(const QList<qint64> &times)
    {
        qint64 gap = 0;
        for (qsizetype i = 1; i < times.size(); ++i)
            gap = std::max(gap, times[i] - times[i - 1]);
        return gap;
    }
    QImage dial;
    QElapsedTimer clock;
};

class FaultTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        liveness.reset();
        form.reset();
        Application.ResetForTesting();
    }
    // Shows a window that fetches from the server, and starts watching it.
    void pointAt(const QByteArray &host, quint16 port)
    {
        UseServer(host, port);
        form = BuildMainWindow(true);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        liveness = std::make_unique<Liveness>(*form);
        cpuAtStart = threadCpuMs();
        wall.start();
    }
    int fetch() { return TapWeb(*form); }
    QByteArrayList log() const { return LinesOf(form->repmemo->Lines()); }
    // No freeze of more than a second, the dial redrawn at least once a
    // second all along, and, where the row is mostly waiting, no more CPU
    // than `cpuBoundMs`: a wait that spins instead of sleeping costs a whole
    // core for the ten seconds of a fetch. A negative bound marks a row that
    // is busy by nature (a flood is read as fast as it comes).
    void expectAlive(const char *row, qint64 cpuBoundMs)
    {
        const qint64 cpu = threadCpuMs() - cpuAtStart;
        std::printf("[ row      ] %s: longest tick gap %lld ms, longest gap between dial redraws %lld ms, "
                    "CPU %lld ms in %lld ms\n",
                    row, static_cast<long long>(liveness->longestTickGap()),
                    static_cast<long long>(liveness->longestPaintGap()), static_cast<long long>(cpu),
                    static_cast<long long>(wall.elapsed()));
        if (cpuBoundMs >= 0) {
            EXPECT_LT(cpu, cpuBoundMs * kSlack) << row;
        }
        EXPECT_LT(liveness->longestTickGap(), 1000 * kSlack) << row;
        EXPECT_LT(liveness->longestPaintGap(), 1500 * kSlack) << row;
        EXPECT_GE(liveness->paints.size(), liveness->ticks.size() / 4 - 1) << row;
    }

    std::unique_ptr<TForm1> form;
    std::unique_ptr<Liveness> liveness;
    qint64 cpuAtStart = 0;
    QElapsedTimer wall;
};

// Servers that fail in one way each. Every row: what the server does, the
// log line that shows it, how many ticks the fetch takes (-1: the page shows
// and ends the fetch early), what the reply buffer kept, and the most CPU
// the window's thread may spend, mostly waiting.
struct FaultCase
{
    const char *what;
    TestServer::Script script;
    const char *logLine;
    int ticks;
    const char *kept;
    qint64 cpuBoundMs;
    // Fetch from a port where nothing listens, or from a name that does not
    // resolve, instead of the server.
    const char *elsewhere = nullptr;
};

QByteArray drip()
{
    return kHeader + "<html><body>" + QByteArray(200, 'd') + "</body></html>";
}

std::vector<Step> dripped(const QByteArray &page)
{
    std::vector<Step> steps;
    for (const char c : page)
        steps.push_back({QByteArray(1, c), 100});
    return steps;
}

class FaultRows : public FaultTest, public ::testing::WithParamInterface<FaultCase>
{};

TEST_P(FaultRows, AreLoggedAndTheClockGoesOn)
{
    const FaultCase &c = GetParam();
    TestServer server(c.script);
    const QByteArray elsewhere = c.elsewhere ? QByteArray(c.elsewhere) : QByteArray();
    if (elsewhere == "refused")
        pointAt("127.0.0.1", TestServer::closedPort());
    else if (!elsewhere.isEmpty())
        pointAt(elsewhere, 80);
    else
        pointAt("127.0.0.1", server.port());
    const int ticks = fetch();
    if (c.ticks >= 0) {
        EXPECT_EQ(ticks, c.ticks) << c.what;
        EXPECT_TRUE(IsShown(form->Webbutton)) << c.what;
        EXPECT_FALSE(IsShown(form->HTPanel)) << c.what;
    } else {
        EXPECT_TRUE(IsShown(form->HTPanel)) << c.what;
        QTest::qWait(1000); // the server goes on sending
        EXPECT_EQ(form->Sock1->Iterator(), nullptr) << c.what << ": the page path closed the connection";
        EXPECT_LT(form->Memo1->Text().size(), 9 * 1024 * 1024) << c.what;
    }
    // A name that does not resolve may be reported after the fetch gave up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log().contains(c.logLine); }, 30000))
        << c.what << ": " << log().join('|').toStdString();
    if (*c.kept) {
        EXPECT_TRUE(form->Memo1->Text().contains(c.kept)) << c.what;
    } else {
        EXPECT_TRUE(form->Memo1->Text().isEmpty()) << c.what << ": nothing of a reply arrived";
    }
    expectAlive(c.what, c.cpuBoundMs);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FaultRows,
    ::testing::Values(
        FaultCase{"never answers", {{}, 0, {}, false}, "Connected to remote host", 39, "", 500},
        FaultCase{"closes at once", {{}, 0, {}, true, false}, "Connection lost", 39, "", 500},
        FaultCase{"reset mid-reply",
                  {{{kHeader + "<html><p>half a pa"}}, 0, {}, true, true, /*reset*/ true},
                  "Connected to remote host",
                  39,
                  "half a pa",
                  500},
        FaultCase{"slow drip", {dripped(drip()), 0, {}, true}, "Connected to remote host", 39, "<html><body>dddd", 500},
        FaultCase{"sends after the page",
                  {{{kHeader + "<html><p>Shown</p></html>"}}, qint64(1) << 40, {}, false},
                  "Connected to remote host",
                  -1,
                  "Shown",
                  1500},
        FaultCase{"refused", {}, "Connection refused", 39, "", 500, "refused"},
        FaultCase{"unresolvable", {}, "Host not found", 39, "", 1000, "no-such-host.invalid"}),
    RowName());

// However the flood is cut into lines, what the program holds for it stays
// near the 8 MiB it keeps.
struct FloodCase
{
    const char *what;
    QByteArray pattern;
};

class FloodShapes : public FaultTest, public ::testing::WithParamInterface<FloodCase>
{};

TEST_P(FloodShapes, SendsWithoutEndAndMemoryStaysBounded)
{
    const FloodCase &c = GetParam();
    const qint64 before = residentKiB();
    TestServer server({{{kHeader + "<html>"}}, qint64(1) << 40, {}, false, true, false, c.pattern});
    pointAt("127.0.0.1", server.port());
    EXPECT_EQ(fetch(), 39);
    // Keeps sending after the time-out, too.
    QTest::qWait(2000);
    const qint64 grown = residentKiB() - before;
    std::printf("[ row      ] flood of %s: resident memory grew %lld KiB, the reply holds %lld bytes\n", c.what,
                static_cast<long long>(grown), static_cast<long long>(form->Memo1->Lines().Size()));
    // A sanitized build keeps freed memory in quarantine, so only the normal
    // build can show the bound.
    if (kSlack == 1) {
        EXPECT_LT(grown, 48 * 1024) << c.what << ": KiB grown while receiving without end";
    }
    EXPECT_LE(form->Memo1->Lines().Size(), TReplyScan::Limit + 16) << c.what;
    EXPECT_EQ(log().count("Reply larger than 8 MiB: the rest is dropped"), 1);
    expectAlive(c.what, -1);
}

INSTANTIATE_TEST_SUITE_P(Floods, FloodShapes,
                         ::testing::Values(FloodCase{"one endless line", "a"}, FloodCase{"empty lines", "\r\n"},
                                           FloodCase{"short lines", "a\r\n"}, FloodCase{"lone line ends", "\n"},
                                           FloodCase{"a mix", "<p>short</p>\r\n\r\n\n\r" + QByteArray(300, 'x')}),
                         RowName());

// Pages of 8 MiB: parsed away from the window's thread and laid out piece
// by piece, so the clock never stops for a second.
struct BigPageCase
{
    const char *what;
    QByteArray line;
};

class BigPages : public FaultTest, public ::testing::WithParamInterface<BigPageCase>
{};

TEST_P(BigPages, AreShownWithoutStoppingTheClock)
{
    const BigPageCase &c = GetParam();
    QByteArray page = kHeader + "<html><body>";
    page.reserve(8 * 1024 * 1024 + 64);
    while (page.size() + c.line.size() + 16 < 8 * 1024 * 1024)
        page += c.line;
    page += "</body></html>";
    TestServer server({{{page}}, 0, {}, true});
    pointAt("127.0.0.1", server.port());
    fetch();
    EXPECT_TRUE(IsShown(form->HTPanel)) << c.what;
    ASSERT_NE(form->HTPanel->Document(), nullptr);
    EXPECT_GT(form->HTPanel->Document()->characterCount(), 800000) << c.what << ": the whole page is there";
    QTest::qWait(1500);
    expectAlive(c.what, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, BigPages,
    ::testing::Values(BigPageCase{"flat paragraphs",
                                  "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\r\n"},
                      BigPageCase{"tag-heavy", "<b>a</b><i>b</i><span>c</span><br>\r\n"},
                      BigPageCase{"one long word", QByteArray(4096, 'w')}),
    RowName());

// Run by tests/e2e/slow_dns.py, which serves the first name from a resolver
// that takes three seconds to answer, and never answers for the second.
TEST_F(FaultTest, SlowLookupStillShowsThePage)
{
    const QByteArray host = qgetenv("ORVELLIN_SLOW_DNS_HOST");
    if (host.isEmpty())
        GTEST_SKIP() << "needs the slow resolver of slow_dns.py";
    pointAt(host, 80);
    EXPECT_LT(fetch(), 12 + 39) << "three seconds of lookup, then the fetch";
    EXPECT_TRUE(IsShown(form->HTPanel)) << log().join('|').toStdString();
    EXPECT_TRUE(form->HTPanel->Document()->toPlainText().contains(QStringLiteral("Behind a slow lookup")));
    EXPECT_FALSE(log().contains("Error on send [0]")) << "the request waited for the lookup";
    expectAlive("slow lookup", 1000);
}

TEST_F(FaultTest, LookupThatNeverAnswersIsGivenUp)
{
    const QByteArray host = qgetenv("ORVELLIN_SILENT_DNS_HOST");
    if (host.isEmpty())
        GTEST_SKIP() << "needs the silent resolver of slow_dns.py";
    pointAt(host, 80);
    const int ticks = fetch();
    EXPECT_GE(ticks, 39);
    EXPECT_LT(ticks, 4 * TLTCPComponent::LookupLimitMs / 1000 + 39 + 8);
    EXPECT_TRUE(log().contains("Host name lookup timed out after 10 s")) << log().join('|').toStdString();
    EXPECT_TRUE(IsShown(form->Webbutton));
    expectAlive("lookup never answers", 1000);
}

TEST_F(FaultTest, HostilePageIsShownWithoutFreezing)
{
    QByteArray page = kHeader + "<html><body>";
    for (int i = 0; i < 20000; ++i)
        page += "<div>";
    for (int i = 0; i < 1000; ++i)
        page += "<table><tr><td>";
    page += "\xff\xfe\x80 bytes that are not text " + QByteArray(100000, 'w');
    page += "<img src=\"/dev/zero\"><img src=\"http://127.0.0.1:1/x.png\"><link rel=stylesheet href=\"/etc/passwd\">";
    page += "</body></html>";
    TestServer server({{{page}}, 0, {}, true});
    pointAt("127.0.0.1", server.port());
    fetch();
    EXPECT_TRUE(IsShown(form->HTPanel));
    EXPECT_TRUE(form->HTPanel->Document()->toPlainText().contains(QStringLiteral("bytes that are not text")));
    QTest::qWait(1500);
    expectAlive("hostile page", 3000);
}

// The whole program, through its main loop.
class ProgramTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Form1 = nullptr;
        Application.ResetForTesting();
    }
    void start(quint16 port)
    {
        Application.ResetForTesting();
        UseServer("127.0.0.1", port);
        Application.CreateForm(Form1);
        ASSERT_NE(Form1, nullptr);
        QTimer::singleShot(300, Form1, [] { Form1->Webbutton->click(); });
    }
};

TEST_F(ProgramTest, WindowClosedDuringAFetchEndsTheProgramWhenTheFetchReturns)
{
    TestServer server({{}, 0, {}, false});
    start(server.port());
    QTimer::singleShot(1500, Form1, [] { Form1->close(); });
    QElapsedTimer clock;
    clock.start();
    Application.Run();
    EXPECT_TRUE(Application.Terminated());
    EXPECT_GE(clock.elapsed(), 9000) << "the fetch ran to its end";
    EXPECT_LT(clock.elapsed(), 20000);
}

TEST_F(ProgramTest, IdleExitDuringAFetchEndsTheProgramEvenAfterAPage)
{
    TestServer server({{{kHeader + "<html><p>Late page</p></html>", 2000}}, 0, {}, true});
    start(server.port());
    {
        // 58 changes of the second before the tap, the last well apart from
        // the real clock's second: the next two real ones end the minute.
        FixedClock idle;
        const int now = QTime::currentTime().second();
        for (int i = 0; i < 58; ++i) {
            idle.set(10, 20, (now + 30 + i) % 60);
            Form1->Timer1Timer(Form1->Timer1);
        }
    }
    QElapsedTimer clock;
    clock.start();
    Application.Run();
    EXPECT_TRUE(Application.Terminated());
    EXPECT_GE(clock.elapsed(), 2500) << "not before the fetch returned";
    EXPECT_LT(clock.elapsed(), 9000) << "right after the page was shown";
}

} // namespace
