// Misbehaving servers and hostile pages against the real window on the real
// 250 ms timer and the real clock: no crash, no freeze (the tick keeps
// coming and the dial is redrawn every second), memory bounded, and the
// promised log lines.
#include "support/print.h"
#include "support/http_server.h"
#include "support/process.h"
#include "support/input.h"
#include "support/lines.h"
#include "support/row_name.h"
#include "support/window.h"

#include "platform/controls/Dialogs.h"
#include "platform/page/Page.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

namespace {

using Step = TestServer::Step;

// A sanitized build (kSanitized) runs the same rows for memory errors and
// undefined behaviour. Its quarantine keeps freed memory, so only the normal
// build checks how much memory a row holds. No row checks how fast anything
// was: the benchmarks do, against yardsticks measured in the same run.
constexpr qsizetype kEightMiB = qsizetype(8) * 1024 * 1024;
// The big pages are shown whole, which a sanitized build does some ten
// times slower: it reads an eighth of each, still hundreds of pieces.
constexpr qsizetype kBigPage = kSanitized ? kEightMiB / 8 : kEightMiB;
// Line breaks past the bound on elements, so that the page is cut.
constexpr qsizetype kLineBreakPage = kSanitized ? kEightMiB / 4 : kEightMiB;
// How long a row waits for something that must come, however slow or busy
// the machine: a guard against a hang, not a bound on speed. It counts the
// window thread's own time (see waitOnACore): the 8 MiB pages grow whole in
// 15 to 25 s of it (one long word: 21 s, 7.7 s of them CPU, so about 37 s
// on a CPU three times slower), and beside both suites on two cores made
// three times slower by other work they took 125 s of wall time.
constexpr int kHangGuardMs = 120000;
// The longest the window's thread may go between two ticks (every 250 ms),
// less the time it waited for a core: a thread held, asleep or busy, for
// longer fails, while a machine busy with other work does not. Measured in
// the normal build: at most 299 ms alone (the one long word of 8 MiB), 346 ms
// with the rows six at a time beside a benchmark (wall time: 419 ms), 96 ms
// past the interval. A machine three times as slow stretches that part to
// about 290 ms; the bound is three intervals. A count of ticks cannot show
// a hold: Qt delivers the ticks a held thread missed as one.
constexpr qint64 kLongestTickGapMs = 750;
// The window closed during the hand-off of 8 MiB: the program ended 124 to
// 143 ms after the request on a core (543 ms of wall time beside other
// rows); three times that is within the second the row promises.
constexpr qint64 kClosedHandOffEndsMs = 1000;
const QByteArray kHeader = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";

// CPU time of the calling thread, the one that runs the window, in ms.
qint64 threadCpuMs()
{
    return ThreadCpuUs() / 1000;
}

// Handles events until done() holds, for at most guardMs of the calling
// thread's own time: the wall time less its waits for a core. A thread that
// hangs asleep spends the guard in as much wall time, one that spins in as
// much time on a core; one that works on a machine busy with other rows is
// not charged for their time. (The row's own time-out, 400 s, ends a
// spinning thread that the machine keeps waiting longer than that.)
bool waitOnACore(const std::function<bool()> &done, qint64 guardMs)
{
    OnACoreTimer timer;
    timer.start();
    for (;;) {
        if (QTest::qWaitFor(done, 100))
            return true;
        if (timer.elapsedMs() > guardMs)
            return false;
    }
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
            cpu << threadCpuMs();
            waitsForCore << ThreadWaitForCoreUs() / 1000;
            if (form.img1->Bitmap() != dial) {
                dial = form.img1->Bitmap();
                paints << clock.elapsed();
            }
        });
        clock.start();
    }
    qint64 longestTickGap() const { return longestGap(ticks); }
    // The longest gap between two ticks less the time the thread waited for
    // a core in it (the whole gap where the kernel does not say).
    qint64 longestTickGapOnACore() const
    {
        qint64 gap = 0;
        for (qsizetype i = 1; i < ticks.size(); ++i) {
            const qint64 waited = waitsForCore[i] < 0 ? 0 : waitsForCore[i] - waitsForCore[i - 1];
            gap = std::max(gap, ticks[i] - ticks[i - 1] - waited);
        }
        return gap;
    }
    // The most CPU time the window's thread spent between two ticks.
    qint64 longestTickCpu() const { return longestGap(cpu); }
    qint64 longestPaintGap() const { return longestGap(paints); }
    QList<qint64> ticks;
    QList<qint64> cpu;
    QList<qint64> paints;
    QList<qint64> waitsForCore;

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
    // The clock went on through the row: the dial was redrawn at least once
    // for every four ticks, it goes on ticking and redrawing afterwards, and
    // (in the normal build, whose speed says something) no gap between two
    // ticks was longer than kLongestTickGapMs on a core. How long a step of
    // the page may take is the benchmarks' to bound.
    void expectAlive(const char *row)
    {
        std::printf("[ row      ] %s: %lld ticks, %lld dial redraws; longest tick gap %lld ms (%lld ms on a core, "
                    "%lld ms of CPU), longest gap between dial redraws %lld ms, CPU %lld ms in %lld ms\n",
                    row, static_cast<long long>(liveness->ticks.size()),
                    static_cast<long long>(liveness->paints.size()), static_cast<long long>(liveness->longestTickGap()),
                    static_cast<long long>(liveness->longestTickGapOnACore()),
                    static_cast<long long>(liveness->longestTickCpu()),
                    static_cast<long long>(liveness->longestPaintGap()),
                    static_cast<long long>(threadCpuMs() - cpuAtStart), static_cast<long long>(wall.elapsed()));
        EXPECT_GE(liveness->paints.size(), liveness->ticks.size() / 4 - 1) << row;
        if (!kSanitized) {
            EXPECT_LE(liveness->longestTickGapOnACore(), kLongestTickGapMs)
                << row << ": ms between two ticks, less the waits for a core";
        }
        const qsizetype ticks = liveness->ticks.size();
        const qsizetype paints = liveness->paints.size();
        EXPECT_TRUE(waitOnACore(
            [&] { return liveness->ticks.size() >= ticks + 8 && liveness->paints.size() >= paints + 2; }, kHangGuardMs))
            << row << ": the clock went on after the row with " << liveness->ticks.size() - ticks << " ticks and "
            << liveness->paints.size() - paints << " redraws";
    }

    std::unique_ptr<TForm1> form;
    std::unique_ptr<Liveness> liveness;
    qint64 cpuAtStart = 0;
    QElapsedTimer wall;
};

// Servers that fail in one way each. Every row: what the server does, the
// log line that shows it, how many ticks the fetch takes (-1: the page shows
// and ends the fetch early), and what the reply buffer kept.
struct FaultCase
{
    const char *what;
    TestServer::Script script = {};
    // The connection log, line by line, once the server is done.
    QList<QByteArray> logLines = {};
    int ticks = 39;
    const char *kept = "";
    // Fetch from a port where nothing listens, or from a name that does not
    // resolve, instead of the server.
    const char *elsewhere = nullptr;
    // The reason that the warning of a fetch without a page gives.
    const char *reason = "no complete page after 39 ticks";
};

// The warnings of the program's web category, as they would reach a
// terminal or a desktop session's journal.
class WebWarnings
{
public:
    WebWarnings() : m_previous(install(&m_lines)) {}
    ~WebWarnings()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const QStringList &lines() const { return m_lines; }

private:
    static QtMessageHandler install(QStringList *lines)
    {
        s_lines = lines;
        return qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (type == QtWarningMsg && context.category && QByteArrayView(context.category) == "orvellin.web")
                s_lines->append(text);
        });
    }

    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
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
    WebWarnings warnings;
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
        // One warning that names the server and the reason; the button's
        // tooltip tells the reason.
        const QString where = QStringLiteral("no page from %1 port %2: ")
                                  .arg(QString::fromLatin1(ServerHostName()), QString::number(ServerPort()));
        EXPECT_EQ(warnings.lines().join(u'|'), where + QString::fromUtf8(c.reason)) << c.what;
        EXPECT_EQ(form->Webbutton->toolTip(), QString::fromUtf8(c.reason)) << c.what;
    } else {
        EXPECT_TRUE(warnings.lines().isEmpty()) << c.what << ": a page shown is no warning";
        EXPECT_TRUE(IsShown(form->HTPanel)) << c.what;
        QTest::qWait(1000); // the server goes on sending
        EXPECT_EQ(form->Sock1->Iterator(), nullptr) << c.what << ": the page path closed the connection";
        EXPECT_LT(form->Memo1->Text().size(), 9 * 1024 * 1024) << c.what;
    }
    QByteArrayList logLines = c.logLines;
    if (c.ticks < 0 && !log().contains(logLines.last())) {
        // The reply is cut when 8 MiB have come before the page is shown;
        // a sanitized build on a busy machine may read less in the wait,
        // and then keeps all of it, uncut.
        EXPECT_LT(form->Memo1->Lines().Size(), TReplyScan::Limit) << c.what;
        logLines.removeLast();
    }
    // A name that does not resolve may be reported after the fetch gave up.
    (void)QTest::qWaitFor([&] { return log().size() >= logLines.size(); }, 30000);
    QTest::qWait(300); // nothing more comes
    EXPECT_EQ(log().join('|'), logLines.join('|')) << c.what;
    if (*c.kept) {
        EXPECT_TRUE(form->Memo1->Text().contains(c.kept)) << c.what;
    } else {
        EXPECT_TRUE(form->Memo1->Text().isEmpty()) << c.what << ": nothing of a reply arrived";
    }
    expectAlive(c.what);
}

const QByteArray kOpen = "======= OPEN HOST DLG ========";
const QByteArray kAccepted = "Connect command accepted";
const QByteArray kConnected = "Connected to remote host";
const QByteArray kSend = "======= SEND COMMAND ========";
const QByteArray kLost = "Connection lost";
const QByteArray kNotSent = "Error on send [0]";

INSTANTIATE_TEST_SUITE_P(
    Servers, FaultRows,
    ::testing::Values(FaultCase{.what = "never answers",
                                .script = {.closeAfter = false},
                                .logLines = {kOpen, kAccepted, kConnected, kSend},
                                .ticks = 39,
                                .kept = ""},
                      FaultCase{.what = "closes at once",
                                .script = {.waitForRequest = false},
                                .logLines = {kOpen, kAccepted, kConnected, kLost, kSend, kNotSent},
                                .ticks = 39,
                                .kept = ""},
                      FaultCase{.what = "reset mid-reply",
                                .script = {.steps = {{kHeader + "<html><p>half a pa"}}, .reset = true},
                                .logLines = {kOpen, kAccepted, kConnected, kSend, kLost},
                                .ticks = 39,
                                .kept = "half a pa"},
                      FaultCase{.what = "slow drip",
                                .script = {.steps = dripped(drip())},
                                .logLines = {kOpen, kAccepted, kConnected, kSend},
                                .ticks = 39,
                                .kept = "<html><body>dddd"},
                      // The second wait runs its full length while the flood comes; what
                      // came before the hand-off (up to 8 MiB of one long word) is shown,
                      // piece by piece, while the clock goes on.
                      FaultCase{.what = "sends after the page",
                                .script = {.steps = {{kHeader + "<html><p>Shown</p></html>"}},
                                           .flood = qint64(1) << 40,
                                           .closeAfter = false},
                                .logLines = {kOpen, kAccepted, kConnected, kSend,
                                             "Reply larger than 8 MiB: the rest is dropped"},
                                .ticks = -1,
                                .kept = "Shown"},
                      FaultCase{.what = "refused",
                                .logLines = {kOpen, kAccepted, "Connection refused", kSend, kNotSent},
                                .ticks = 39,
                                .kept = "",
                                .elsewhere = "refused",
                                .reason = "Connection refused"},
                      FaultCase{.what = "unresolvable",
                                .logLines = {kOpen, kAccepted, "Host not found", kSend, kNotSent},
                                .ticks = 39,
                                .kept = "",
                                .elsewhere = "no-such-host.invalid",
                                .reason = "Host not found"}),
    RowName());

// However the flood is cut into lines, what the program holds for it stays
// near the 8 MiB it keeps. One long line comes as fast as loopback goes, for
// the whole fetch and after: gigabytes, so that keeping even a small share of
// what is dropped shows, and the clock must go on meanwhile (it spends a core
// on each side). The shapes of many lines come at 16 MiB a second: the reply
// is full after half a second and some 170 MiB come in all, tens of millions
// of lines, so that anything kept for each dropped line shows. A sanitized
// build, which has no memory figures, gets every flood at 4 MiB a second:
// the reply is full after two seconds and five times as much is dropped.
struct FloodCase
{
    const char *what;
    QByteArray pattern;
    qint64 bytesPerSecond = qint64(16) << 20; // 0: as fast as the peer takes it
};

class FloodShapes : public FaultTest, public ::testing::WithParamInterface<FloodCase>
{};

TEST_P(FloodShapes, SendsWithoutEndAndMemoryStaysBounded)
{
    const FloodCase &c = GetParam();
    WebWarnings warnings;
    const qint64 before = ResidentKiB();
    TestServer server({.steps = {{kHeader + "<html>"}},
                       .flood = qint64(1) << 40,
                       .closeAfter = false,
                       .floodPattern = c.pattern,
                       .floodBytesPerSecond = kSanitized ? qint64(4) << 20 : c.bytesPerSecond});
    pointAt("127.0.0.1", server.port());
    EXPECT_EQ(fetch(), 39);
    // Keeps sending after the time-out, too.
    QTest::qWait(2000);
    const qint64 grown = ResidentKiB() - before;
    std::printf("[ row      ] flood of %s: resident memory grew %lld KiB, the reply holds %lld bytes\n", c.what,
                static_cast<long long>(grown), static_cast<long long>(form->Memo1->Lines().Size()));
    // A sanitized build keeps freed memory in quarantine, so only the normal
    // build can show the bound.
    if (!kSanitized) {
        EXPECT_LT(grown, 48 * 1024) << c.what << ": KiB grown while receiving without end";
    }
    EXPECT_LE(form->Memo1->Lines().Size(), TReplyScan::Limit + 16) << c.what;
    EXPECT_EQ(log().count("Reply larger than 8 MiB: the rest is dropped"), 1);
    ASSERT_EQ(warnings.lines().size(), 1) << c.what;
    EXPECT_TRUE(warnings.lines().first().endsWith(QStringLiteral(": Reply larger than 8 MiB: the rest is dropped")))
        << warnings.lines().first();
    expectAlive(c.what);
}

INSTANTIATE_TEST_SUITE_P(Floods, FloodShapes,
                         ::testing::Values(FloodCase{"one endless line", "a", 0}, FloodCase{"empty lines", "\r\n"},
                                           FloodCase{"short lines", "a\r\n"}, FloodCase{"lone line ends", "\n"},
                                           FloodCase{"a mix", "<p>short</p>\r\n\r\n\n\r" + QByteArray(300, 'x')}),
                         RowName());

// Pages of up to 8 MiB in many shapes: each is shown in pieces that are
// added while the clock goes on, until the page is whole, or cut where its
// elements would hold too much memory, kept whole up to there and ended
// with the line that says so. The clock never stops for a second, and the
// page holds a bounded amount of memory.
struct BigPageCase
{
    const char *what;
    QByteArray unit; // repeated up to the size
    qsizetype size;
    QString unitText; // what one unit shows, without spaces
    bool cut;
};

class BigPages : public FaultTest, public ::testing::WithParamInterface<BigPageCase>
{};

QString withoutSpaces(QString text)
{
    text.remove(QChar(0x200B));
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

TEST_P(BigPages, AreShownInPiecesWithoutStoppingTheClock)
{
    const BigPageCase &c = GetParam();
    QByteArray page = kHeader + "<html><body>";
    page.reserve(c.size + 64);
    int units = 0;
    while (page.size() + c.unit.size() + 16 < c.size) {
        page += c.unit;
        ++units;
    }
    page += "</body></html>";
    const qint64 before = ResidentKiB();
    TestServer server({.steps = {{page}}});
    pointAt("127.0.0.1", server.port());
    fetch();
    ASSERT_TRUE(IsShown(form->HTPanel)) << c.what;
    const TIpHtml *document = form->HTPanel->Document();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(waitOnACore([&] { return document->Whole(); }, kHangGuardMs)) << c.what;
    EXPECT_EQ(document->Cut(), c.cut) << c.what;
    QString text = document->toPlainText();
    if (c.cut) {
        ASSERT_TRUE(text.trimmed().endsWith(PageCutNotice())) << c.what;
        text.truncate(text.lastIndexOf(PageCutNotice()));
    }
    if (c.unitText.isEmpty()) {
        const int breaks = int(text.count(QChar::LineSeparator) + text.count(u'\n'));
        EXPECT_GE(breaks, c.cut ? TPageBounds().MaxElements - 10 : units) << c.what << ": every line break shown";
    } else {
        // Every unit up to the cut is there, whole; the cut may fall inside
        // the last one.
        const QString shown = withoutSpaces(text);
        const qsizetype whole = shown.size() / c.unitText.size();
        if (!c.cut) {
            EXPECT_EQ(whole, units) << c.what;
        }
        EXPECT_EQ(shown.left(whole * c.unitText.size()), c.unitText.repeated(whole)) << c.what;
        EXPECT_TRUE(c.unitText.startsWith(shown.mid(whole * c.unitText.size()))) << c.what;
    }
    QTest::qWait(1500);
    const qint64 grown = ResidentKiB() - before;
    std::printf("[ row      ] %s: resident memory grew %lld KiB\n", c.what, static_cast<long long>(grown));
    if (!kSanitized) {
        EXPECT_LT(grown, 256 * 1024) << c.what << ": KiB held for the page";
    }
    expectAlive(c.what);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, BigPages,
    ::testing::Values(BigPageCase{"flat paragraphs",
                                  "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\r\n", kBigPage,
                                  QStringLiteral("Loremipsumdolorsitamet,consecteturadipiscingelit."), false},
                      // Four elements for three characters: cut by the elements, at 8 MiB.
                      BigPageCase{"tag-heavy", "<b>a</b><i>b</i><span>c</span><br>\r\n", kBigPage,
                                  QStringLiteral("abc"), kBigPage == kEightMiB},
                      BigPageCase{"one long word", "w", kBigPage, QStringLiteral("w"), false},
                      BigPageCase{"line breaks", "<br>", kLineBreakPage, {}, true}),
    RowName());

// Watches a widget being shown, once.
class WhenShown : public QObject
{
public:
    WhenShown(QWidget *widget, std::function<void()> then) : m_then(std::move(then))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show && m_then)
            std::exchange(m_then, {})();
        return false;
    }

private:
    std::function<void()> m_then;
};

// A tap on the page while it is being handed on waits for the page: the
// question comes with the page on show, and Yes brings the clock back.
TEST_F(FaultTest, TapDuringTheHandOffIsHandledOnceThePageIsThere)
{
    const QByteArray page = kHeader + "<html><body>" + QByteArray("<p>A page of some length.</p>").repeated(30000);
    TestServer server({.steps = {{page + "</body></html>"}}});
    pointAt("127.0.0.1", server.port());
    WhenShown tapWhenShown(form->HTPanel, [&] { QueueTap(form.get(), QPoint(100, 100)); });
    int asked = 0;
    bool pageWasThere = false;
    SetNextMessageDlgAnswer([&](const QString &) {
        ++asked;
        pageWasThere = form->HTPanel->Document() && form->HTPanel->geometry() == QRect(0, 0, 240, 320);
        return mrYes;
    });
    fetch();
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 5000));
    SetNextMessageDlgAnswer({});
    EXPECT_TRUE(pageWasThere);
    EXPECT_FALSE(IsShown(form->HTPanel)) << "the clock shows";
    EXPECT_TRUE(IsShown(form->Webbutton));
    EXPECT_FALSE(Application.Terminated());
}

// Yes, and then a tap on Web, both while a page is handed on: the second
// fetch runs after the first has ended, its page replaces the first, and
// the first is released (the leak checker of the sanitized build watches).
TEST_F(FaultTest, YesThenWebDuringTheHandOffShowTheNextPage)
{
    TestServer server({.steps = {{kHeader + "<html><body><p>First page</p></body></html>"}}});
    pointAt("127.0.0.1", server.port());
    WhenShown tapsWhenShown(form->HTPanel, [&] {
        QueueTap(form.get(), QPoint(100, 100));
        QueueTap(form->Webbutton);
    });
    SetNextMessageDlgAnswer([](const QString &) { return mrYes; });
    fetch();
    ASSERT_NE(form->HTPanel->Document(), nullptr);
    QPointer<TIpHtml> first = form->HTPanel->Document();
    server.setScript({{{kHeader + "<html><body><p>Second page</p></body></html>"}}, 0, {}, true});
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->HTPanel->Document() != first && IsShown(form->HTPanel); }, 20000));
    EXPECT_TRUE(first.isNull()) << "the first page was released";
    ASSERT_NE(form->HTPanel->Document(), nullptr);
    EXPECT_TRUE(form->HTPanel->Document()->toPlainText().contains(QStringLiteral("Second page")));
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(log().count("======= OPEN HOST DLG ========"), 2);
    expectAlive("yes and web during the hand-off");
}

// Run by tests/e2e/slow_dns.py, which serves the first name from a resolver
// that takes three seconds to answer, and never answers for the second.
TEST_F(FaultTest, SlowLookupStillShowsThePage)
{
    const QByteArray host = qgetenv("ORVELLIN_SLOW_DNS_HOST");
    if (host.isEmpty())
        GTEST_SKIP() << "needs the slow resolver of slow_dns.py";
    pointAt(host, 80);
    EXPECT_LT(fetch(), 12 + 39) << "three seconds of lookup, then the fetch";
    EXPECT_TRUE(IsShown(form->HTPanel)) << log().join('|');
    EXPECT_TRUE(form->HTPanel->Document()->toPlainText().contains(QStringLiteral("Behind a slow lookup")));
    EXPECT_FALSE(log().contains("Error on send [0]")) << "the request waited for the lookup";
    expectAlive("slow lookup");
}

// A tap on Web while the name is looked up waits until Connect has
// returned: its fetch starts in the first fetch's first wait, after
// "Connect command accepted", and does not interleave with the lookup.
TEST_F(FaultTest, TapDuringASlowLookupWaitsForTheLookup)
{
    const QByteArray host = qgetenv("ORVELLIN_SLOW_DNS_HOST");
    if (host.isEmpty())
        GTEST_SKIP() << "needs the slow resolver of slow_dns.py";
    // A name of its own: a lookup answered before is answered from a cache.
    pointAt("tap." + host, 80);
    QTimer::singleShot(1000, form.get(), [&] { QueueTap(form->Webbutton); });
    fetch();
    const QByteArrayList lines = log();
    ASSERT_GE(lines.size(), 4) << lines.join('|');
    EXPECT_EQ(lines.mid(0, 2).join('|'), QByteArray("======= OPEN HOST DLG ========|Connect command accepted"))
        << "the tap ran no fetch inside the lookup";
    EXPECT_EQ(lines.count("======= OPEN HOST DLG ========"), 2) << "the tap's fetch ran after it";
    EXPECT_TRUE(IsShown(form->HTPanel)) << "the second fetch showed its page";
    expectAlive("tap during a slow lookup");
}

TEST_F(FaultTest, LookupThatNeverAnswersIsGivenUp)
{
    const QByteArray host = qgetenv("ORVELLIN_SILENT_DNS_HOST");
    if (host.isEmpty())
        GTEST_SKIP() << "needs the silent resolver of slow_dns.py";
    WebWarnings warnings;
    pointAt(host, 80);
    const int ticks = fetch();
    EXPECT_GE(ticks, 39);
    EXPECT_LT(ticks, 4 * TLTCPComponent::LookupLimitMs / 1000 + 39 + 8);
    EXPECT_TRUE(log().contains("Host name lookup timed out after 10 s")) << log().join('|');
    EXPECT_EQ(warnings.lines().join(u'|'),
              "no page from " + QString::fromLatin1(host) + " port 80: Host name lookup timed out after 10 s");
    EXPECT_TRUE(IsShown(form->Webbutton));
    expectAlive("lookup never answers");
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
    TestServer server({.steps = {{page}}});
    pointAt("127.0.0.1", server.port());
    fetch();
    EXPECT_TRUE(IsShown(form->HTPanel));
    EXPECT_TRUE(form->HTPanel->Document()->toPlainText().contains(QStringLiteral("bytes that are not text")));
    QTest::qWait(1500);
    expectAlive("hostile page");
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
    TestServer server({.closeAfter = false});
    start(server.port());
    QTimer::singleShot(1500, Form1, [] { Form1->close(); });
    int ticks = 0;
    QObject::connect(Form1->Timer1, &TIdleTimer::OnTimer, Form1, [&] { ++ticks; });
    Application.Run();
    EXPECT_TRUE(Application.Terminated());
    EXPECT_GE(ticks, 39) << "the fetch ran to its end";
}

// Counts the clock's ticks from a moment on.
class TicksSince : public QObject
{
public:
    explicit TicksSince(TForm1 *form)
    {
        connect(form->Timer1, &TIdleTimer::OnTimer, this, [this] { ticks += counting; });
    }
    void start() { counting = true; }
    bool counting = false;
    int ticks = 0;
};

// The window closed while the largest page is handed on: the program ends
// within a second of the request, counted in the clock's ticks (four a
// second), which a slow machine does not stretch. Left to grow whole, the
// page would take dozens. Ticks a held thread misses come as one, so the
// normal build also bounds the time on a core (less the waits for one).
TEST_F(ProgramTest, WindowClosedDuringAHandOffEndsTheProgramWithinASecond)
{
    QByteArray page = kHeader + "<html><body>";
    while (page.size() < kEightMiB - 64)
        page += "<br>";
    TestServer server({.steps = {{page + "</body></html>"}}});
    start(server.port());
    TicksSince sinceClose(Form1);
    OnACoreTimer sinceRequest;
    WhenShown closeWhenShown(Form1->HTPanel, [&] {
        sinceClose.start();
        sinceRequest.start();
        Form1->close();
    });
    Application.Run();
    const qint64 elapsed = sinceRequest.wallMs();
    const qint64 onACore = sinceRequest.elapsedMs();
    ASSERT_TRUE(sinceClose.counting) << "the page was handed on";
    std::printf("[ row      ] closed during the hand-off: the program ended %lld ms (%lld ms on a core) and %d ticks "
                "after the request\n",
                static_cast<long long>(elapsed), static_cast<long long>(onACore), sinceClose.ticks);
    EXPECT_TRUE(Application.Terminated());
    EXPECT_LE(sinceClose.ticks, 4);
    if (!kSanitized) {
        EXPECT_LE(onACore, kClosedHandOffEndsMs) << "ms from the request to the end, less the waits for a core";
    }
}

TEST_F(ProgramTest, IdleExitDuringAFetchEndsTheProgramEvenAfterAPage)
{
    TestServer server({.steps = {{kHeader + "<html><p>Late page</p></html>", 2000}}});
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
    TicksSince sinceShown(Form1);
    WhenShown countWhenShown(Form1->HTPanel, [&] { sinceShown.start(); });
    Application.Run();
    EXPECT_TRUE(Application.Terminated());
    EXPECT_TRUE(sinceShown.counting) << "not before the fetch returned with its page";
    // Two changes of the real second, the second tick after each at most.
    EXPECT_LE(sinceShown.ticks, 10) << "right after the page was shown";
}

} // namespace
