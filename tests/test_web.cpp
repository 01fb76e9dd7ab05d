// The page fetch against real servers on loopback: what is sent, what is
// logged, how the reply is collected, and when the page or the button shows.
#include "support/print.h"
#include "support/http_server.h"
#include "support/lines.h"
#include "support/row_name.h"
#include "support/window.h"

#include "platform/controls/Dialogs.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The window's ticks come from the test, not from its timer: one every
// kTickMs at most (the fetch counts its waits in ticks, so it behaves as on
// the 250 ms tick, only faster), and each held until what the row expects
// by then has happened: before the request, until the connection has its
// outcome; after it, until the row's condition holds (e.g. the reply is in
// the buffer). However slow the machine or the loopback, a row then sees
// the same ticks.
constexpr int kTickMs = 20;
// A tick held this long is given anyway, with a failure: a row that waits
// for what never comes fails instead of hanging.
constexpr int kHeldTickGuardMs = 30000;

const QByteArray kHeader = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nServer: test\r\n\r\n";
const QByteArray kOpen = "======= OPEN HOST DLG ========";
const QByteArray kSend = "======= SEND COMMAND ========";

using Step = TestServer::Step;

class GivenTicks : public QObject
{
public:
    explicit GivenTicks(TForm1 &form) : m_form(form)
    {
        connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
        m_poll.start(1);
        m_sinceTick.start();
    }
    // Ticks once the running fetch has sent its request wait until
    // `arrived` holds.
    void afterRequestWaitFor(std::function<bool()> arrived) { m_arrived = std::move(arrived); }
    // Runs `action` once, as soon as `condition` holds.
    void when(std::function<bool()> condition, std::function<void()> action)
    {
        m_whens.push_back({std::move(condition), std::move(action)});
    }

private:
    // The connection of the latest fetch has its outcome.
    bool connectionSettled() const
    {
        const QByteArrayList log = LinesOf(m_form.repmemo->Lines());
        const QByteArrayList since = log.mid(log.lastIndexOf(kOpen) + 1);
        return since.contains("Connected to remote host") || since.contains("Connection refused");
    }
    bool requestSent() const
    {
        const QByteArrayList log = LinesOf(m_form.repmemo->Lines());
        return log.lastIndexOf(kSend) > log.lastIndexOf(kOpen);
    }
    bool ready() const { return m_gaveUp || (connectionSettled() && (!m_arrived || !requestSent() || m_arrived())); }
    void poll()
    {
        for (auto &[condition, action] : m_whens)
            if (action && condition())
                std::exchange(action, {})();
        if (m_sinceTick.elapsed() < m_form.Timer1->Interval())
            return;
        if (!ready()) {
            if (m_sinceTick.elapsed() < kHeldTickGuardMs)
                return;
            ADD_FAILURE() << "a tick was held " << kHeldTickGuardMs << " ms for what never came; the log: "
                          << LinesOf(m_form.repmemo->Lines()).join('|').toStdString();
            m_gaveUp = true; // the rest of the row on the plain pace
        }
        m_sinceTick.restart();
        Q_EMIT m_form.Timer1->OnTimer(m_form.Timer1);
    }

    TForm1 &m_form;
    QTimer m_poll;
    QElapsedTimer m_sinceTick;
    std::function<bool()> m_arrived;
    bool m_gaveUp = false;
    std::vector<std::pair<std::function<bool()>, std::function<void()>>> m_whens;
};

class WebTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ticker.reset();
        form.reset();
        Application.ResetForTesting();
    }

    // A window that fetches from the server, its ticks given by the test.
    void pointAt(const QByteArray &host, quint16 port)
    {
        UseServer(host, port);
        form = BuildMainWindow();
        form->Timer1->SetInterval(kTickMs);
        ticker = std::make_unique<GivenTicks>(*form);
    }
    void pointAt(const TestServer &server) { pointAt("127.0.0.1", server.port()); }

    int fetch() { return TapWeb(*form); }

    QByteArrayList log() const { return LinesOf(form->repmemo->Lines()); }
    bool buffered(const char *text) const { return form->Memo1->Text().contains(text); }
    QString pageText() const
    {
        return form->HTPanel->Document() ? form->HTPanel->Document()->toPlainText() : QString();
    }
    bool pageShown() const { return IsShown(form->HTPanel); }
    bool buttonShown() const { return IsShown(form->Webbutton); }

    FixedClock clock; // the second never changes: no redraws, no idle exit
    std::unique_ptr<TForm1> form;
    std::unique_ptr<GivenTicks> ticker;
};

TEST_F(WebTest, CompletePageIsShownOverTheDial)
{
    TestServer server(
        {.steps = {{kHeader + "<html><body><h1>Title</h1><p>Hello there</p></body></html>"}}, .closeAfter = false});
    pointAt(server);
    ticker->afterRequestWaitFor([&] { return buffered("</html>"); });
    const int ticks = fetch();

    EXPECT_EQ(server.request(), QByteArray("GET /pdaindex.php HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_EQ(log(), (QList<QByteArray>{"======= OPEN HOST DLG ========", "Connect command accepted",
                                        "Connected to remote host", "======= SEND COMMAND ========"}));
    EXPECT_EQ(ticks, 6) << "a page complete before the second wait ends is acted on right after it";
    EXPECT_TRUE(pageShown());
    EXPECT_EQ(form->HTPanel->geometry(), QRect(0, 0, 240, 320));
    EXPECT_FALSE(buttonShown());
    EXPECT_FALSE(IsShown(form->tryconlabel));
    EXPECT_EQ(form->Sock1->Iterator(), nullptr) << "the page path closes the connection";
    EXPECT_TRUE(server.peerClosed());
    EXPECT_TRUE(pageText().contains(QStringLiteral("Hello there")));
    EXPECT_FALSE(pageText().contains(QStringLiteral("Server: test")));
    // The buffer keeps the stripped text: the empty line that ended the header, then the body.
    ASSERT_EQ(form->Memo1->Lines().Count(), 2);
    EXPECT_EQ(form->Memo1->Lines()[0], QByteArray());
    // The keys go to the page: Space scrolls it and fetches nothing.
    ASSERT_EQ(form->focusWidget(), form->HTPanel);
    QTest::keyClick(form->focusWidget(), Qt::Key_Space);
    QTest::qWait(200);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_TRUE(pageShown());
}

// With the web category's debug level on, each line of the connection log
// is written as it is logged; a page shown is no warning.
TEST_F(WebTest, DebugLevelGivesTheConnectionLogAsItIsWritten)
{
    static QStringList messages;
    messages.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("orvellin.web.debug=true"));
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (context.category && QByteArrayView(context.category) == "orvellin.web")
                messages << QString::number(type) + u' ' + text;
        });
    TestServer server({.steps = {{kHeader + "<html><body>Logged</body></html>"}}, .closeAfter = false});
    pointAt(server);
    fetch();
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_TRUE(pageShown());
    const QString debug = QString::number(QtDebugMsg) + u' ';
    EXPECT_EQ(messages, (QStringList{debug + "======= OPEN HOST DLG ========", debug + "Connect command accepted",
                                     debug + "Connected to remote host", debug + "======= SEND COMMAND ========"}));
}

// A page that completes k ticks into the last wait is shown at tick 6 + k;
// the last wait ends at tick 39. The rest of the page is held back by the
// server until the test lets it go, right after a given tick.
struct CompletionCase
{
    const char *what;
    int releaseAfterTick; // 0: never
    int ticks;
    bool shown;
};

class PageCompletion : public WebTest, public ::testing::WithParamInterface<CompletionCase>
{};

TEST_P(PageCompletion, IsActedOnAtTheTickItCompletes)
{
    const CompletionCase &c = GetParam();
    TestServer server(
        {.steps = {{kHeader + "<html><p>Held"}, {.data = " back</p></html>", .gated = true}}, .closeAfter = false});
    pointAt(server);
    // The tick after the release waits for the rest to arrive.
    bool released = false;
    ticker->afterRequestWaitFor([&] { return !released || buffered(" back</p></html>"); });
    int seen = 0;
    QObject::connect(form->Timer1, &TIdleTimer::OnTimer, form.get(), [&] {
        if (++seen == c.releaseAfterTick) {
            released = true;
            server.openGate();
        }
    });
    EXPECT_EQ(fetch(), c.ticks) << c.what;
    EXPECT_EQ(pageShown(), c.shown) << c.what;
    if (c.shown) {
        EXPECT_TRUE(pageText().contains(QStringLiteral("Held back"))) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Ticks, PageCompletion,
                         ::testing::Values(CompletionCase{"first tick of the last wait", 7, 7, true},
                                           CompletionCase{"tick 20", 20, 20, true},
                                           CompletionCase{"last tick before the limit", 38, 38, true},
                                           CompletionCase{"never: time-out at 39", 0, 39, false}),
                         RowName());

// A connection left open by a time-out: the server goes on sending (a
// closing tag among it), then closes. None of it reaches the next fetch.
TEST_F(WebTest, StaleConnectionChangesNothingInTheNextFetch)
{
    // The rest comes once the first fetch has given up.
    TestServer server({.steps = {{kHeader + "<html><p>first"}, {.data = "<p>stale</p></html>", .gated = true}}});
    pointAt(server);
    EXPECT_EQ(fetch(), 39);
    server.openGate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains("Connection lost"); }, 30000));
    EXPECT_TRUE(form->Memo1->Text().contains("stale"));
    EXPECT_FALSE(pageShown()) << "a page completed after the time-out is not shown";

    server.setScript({{{kHeader + "<html><p>second</p></html>"}}, 0, {}, false});
    const qsizetype before = log().size();
    ticker->afterRequestWaitFor([&] { return buffered("second</p></html>"); });
    EXPECT_EQ(fetch(), 6);
    EXPECT_EQ(log().mid(before), (QList<QByteArray>{"======= OPEN HOST DLG ========", "Connect command accepted",
                                                    "Connected to remote host", "======= SEND COMMAND ========"}));
    EXPECT_TRUE(pageShown());
    EXPECT_TRUE(pageText().contains(QStringLiteral("second")));
    EXPECT_FALSE(pageText().contains(QStringLiteral("stale")));
    EXPECT_FALSE(pageText().contains(QStringLiteral("first")));
}

struct ReplyCase
{
    const char *what;
    std::vector<Step> steps;
    bool complete;
    const char *shows;    // text the page must contain
    const char *notShown; // text it must not
};

class ReplyShapes : public WebTest, public ::testing::WithParamInterface<ReplyCase>
{};

TEST_P(ReplyShapes, AreCollectedAsReceived)
{
    const ReplyCase &c = GetParam();
    TestServer server({.steps = c.steps});
    pointAt(server);
    // A later chunk comes once the first is in the buffer, so that each
    // comes apart; ticks after the request wait for the server's close,
    // which follows all it sends.
    ticker->when([&] { return !form->Memo1->Text().isEmpty(); }, [&] { server.openGate(); });
    ticker->afterRequestWaitFor([&] { return log().contains("Connection lost"); });
    const int ticks = fetch();
    EXPECT_EQ(pageShown(), c.complete) << c.what;
    EXPECT_EQ(buttonShown(), !c.complete) << c.what;
    EXPECT_FALSE(IsShown(form->tryconlabel));
    if (!c.complete) {
        EXPECT_EQ(ticks, 39) << c.what << ": the button comes back 39 ticks after the tap";
        EXPECT_TRUE(log().contains("Connection lost")) << c.what;
        return;
    }
    EXPECT_TRUE(pageText().contains(QString::fromUtf8(c.shows))) << c.what << ": " << pageText();
    if (c.notShown) {
        EXPECT_FALSE(pageText().contains(QString::fromUtf8(c.notShown))) << c.what << ": " << pageText();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyShapes,
    ::testing::Values(
        ReplyCase{"tag in capitals", {{kHeader + "<HTML><BODY>Shouting</BODY></HTML>"}}, true, "Shouting", nullptr},
        ReplyCase{
            "tag in mixed case, before the end", {{kHeader + "<html>Early</Html> trailing"}}, true, "Early", "Server"},
        ReplyCase{"tag split across two chunks",
                  {{kHeader + "<html><p>Split tag</p></ht"}, {.data = "ml>", .gated = true}},
                  true,
                  "Split tag",
                  nullptr},
        ReplyCase{"chunk boundary inside a body line",
                  {{kHeader + "<html><p>Hel"}, {.data = "lo world</p></html>", .gated = true}},
                  true,
                  "Hello world",
                  nullptr},
        ReplyCase{"CR LF split between chunks in the header",
                  {{"HTTP/1.0 200 OK\r"}, {.data = "\nServer: split\r\n\r\n<html>Body</html>", .gated = true}},
                  true,
                  "Body",
                  "split"},
        ReplyCase{"chunk ending exactly at a header line",
                  {{"HTTP/1.0 200 OK\r\n"}, {.data = "Server: late\r\n\r\n<html>Body</html>", .gated = true}},
                  true,
                  "Body",
                  "late"},
        ReplyCase{"error status with an HTML body",
                  {{"HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<html><body>Missing</body></html>"}},
                  true,
                  "Missing",
                  "404"},
        ReplyCase{"body without the tag, ended by the server's close",
                  {{kHeader + "<html><p>No closing tag"}},
                  true,
                  "No closing tag",
                  "Server"},
        ReplyCase{"closing tag spelled with a space, then the close",
                  {{kHeader + "<HTML><p>Spaced</p></HTML >"}},
                  true,
                  "Spaced",
                  nullptr},
        ReplyCase{"plain-text error page, then the close",
                  {{"HTTP/1.0 500 Internal Server Error\r\nContent-Type: text/plain\r\n\r\nSomething broke"}},
                  true,
                  "Something broke",
                  "500"},
        ReplyCase{"text after the tag in a later chunk, before the hand-off",
                  {{kHeader + "<html><p>Tag first</p></html>"}, {.data = "<p>After the tag</p>", .gated = true}},
                  true,
                  "After the tag",
                  nullptr},
        ReplyCase{"redirect without a body", {{"HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\n"}}, false, "", nullptr},
        ReplyCase{
            "header followed only by empty lines", {{"HTTP/1.0 204 No Content\r\n\r\n\r\n\r\n"}}, false, "", nullptr},
        ReplyCase{"empty reply", {}, false, "", nullptr}),
    RowName());

TEST_F(WebTest, TimeOutLeavesTheConnectionOpenAndLaterDataIsStillCollected)
{
    // The rest comes once the fetch has given up.
    TestServer server({.steps = {{kHeader + "<html><p>partial"}, {.data = " and the rest</p></html>", .gated = true}},
                       .closeAfter = false});
    pointAt(server);
    EXPECT_EQ(fetch(), 39);
    EXPECT_TRUE(buttonShown());
    EXPECT_FALSE(pageShown());
    ASSERT_NE(form->Sock1->Iterator(), nullptr);
    EXPECT_TRUE(form->Sock1->Iterator()->Connected());

    server.openGate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Memo1->Text().contains("and the rest"); }, 30000));
    EXPECT_TRUE(form->Memo1->Text().contains("<p>partial and the rest</p>")) << "the later chunk continues the line";
    EXPECT_FALSE(pageShown()) << "a page completed after the time-out is not shown";
}

TEST_F(WebTest, ASecondFetchDoesNotReuseTheFirstPage)
{
    TestServer server({.steps = {{kHeader + "<html>First page</html>"}}});
    pointAt(server);
    fetch();
    ASSERT_TRUE(pageText().contains(QStringLiteral("First page")));
    // Back to the clock, then the server never completes its page.
    SetNextMessageDlgAnswer([](const QString &) { return mrYes; });
    form->HTPanelClick(form->HTPanel);
    server.setScript({{{kHeader + "<html>Second, never closed"}}, 0, {}, false});
    EXPECT_EQ(fetch(), 39) << "the first page's closing tag must not complete the second fetch";
    EXPECT_FALSE(form->Memo1->Text().contains("First page"));
    EXPECT_TRUE(form->Memo1->Text().contains("Second, never closed"));
}

TEST_F(WebTest, ReplyOverEightMebibytesIsCutThereAndALateTagStillCompletesIt)
{
    TestServer server({.steps = {{kHeader + "<html><p>"}},
                       .flood = qint64(10) * 1024 * 1024,
                       .after = "</p></html>",
                       .closeAfter = false});
    pointAt(server);
    form->Timer1->SetInterval(250); // room for ten megabytes to arrive
    fetch();
    EXPECT_EQ(log().count("Reply larger than 8 MiB: the rest is dropped"), 1);
    EXPECT_TRUE(pageShown()) << "the closing tag came after the limit and still completes the page";
    // The first 8 MiB are kept: the empty line that ended the header, then
    // the body up to the limit, on one line.
    ASSERT_EQ(form->Memo1->Lines().Count(), 2);
    EXPECT_EQ(form->Memo1->Lines()[1].size(), qsizetype(8) * 1024 * 1024 - kHeader.size());
}

TEST_F(WebTest, RefusedConnectionIsLoggedAndTheButtonComesBack)
{
    pointAt("127.0.0.1", TestServer::closedPort());
    EXPECT_EQ(fetch(), 39);
    const auto lines = log();
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], QByteArray("======= OPEN HOST DLG ========"));
    EXPECT_EQ(lines[1], QByteArray("Connect command accepted"));
    EXPECT_TRUE(lines.contains("Connection refused")) << lines.join('|');
    EXPECT_TRUE(lines.contains("======= SEND COMMAND ========"));
    EXPECT_TRUE(lines.contains("Error on send [0]"));
    EXPECT_FALSE(lines.contains("Connected to remote host"));
    EXPECT_TRUE(buttonShown());
    EXPECT_FALSE(IsShown(form->tryconlabel));
}

TEST_F(WebTest, SecondTapDuringTheFirstWaitRunsANestedFetch)
{
    TestServer server({.steps = {{kHeader + "<html>Nested page</html>"}}});
    pointAt(server);
    bool tapped = false;
    QTimer::singleShot(0, form->Webbutton, [&] {
        tapped = true;
        form->Webbutton->click(); // still visible during the first wait
    });
    const int ticks = fetch();
    ASSERT_TRUE(tapped);
    const auto lines = log();
    EXPECT_EQ(lines.count("======= OPEN HOST DLG ========"), 2);
    EXPECT_EQ(lines.count("======= SEND COMMAND ========"), 2);
    // The nested fetch showed its page and closed its connection; the outer
    // one then had no socket to send on and ran out its last wait.
    EXPECT_TRUE(pageText().contains(QStringLiteral("Nested page")));
    EXPECT_TRUE(pageShown());
    EXPECT_TRUE(buttonShown());
    EXPECT_FALSE(IsShown(form->tryconlabel));
    EXPECT_GT(ticks, 39);
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(form->Webbutton->toolTip(), QString()) << "a page was shown: no failure to tell of";

    // The button the outer fetch brought back lies under the page and takes
    // nothing: no tap, no key, not the focus.
    EXPECT_FALSE(form->Webbutton->isEnabled());
    QTest::mouseClick(form->Webbutton, Qt::LeftButton);
    QTest::keyClick(form->Webbutton, Qt::Key_Return);
    QTest::keyClick(form->Webbutton, Qt::Key_Space);
    QTest::keyClick(form.get(), Qt::Key_Tab);
    EXPECT_NE(form->focusWidget(), form->Webbutton);
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(log().count("======= OPEN HOST DLG ========"), 2);

    // Leaving the page gives it back.
    SetNextMessageDlgAnswer([](const QString &) { return mrYes; });
    QTest::mouseClick(form->HTPanel->viewport(), Qt::LeftButton, {}, QPoint(30, 12));
    EXPECT_TRUE(form->Webbutton->isEnabled());
    EXPECT_EQ(form->focusWidget(), form->Webbutton);
}

// Space pressed on Web during the first wait and let go once the wait has
// hidden the button starts nothing: the running fetch keeps its connection
// and its page.
TEST_F(WebTest, SpaceLetGoOnTheHiddenButtonStartsNoFetch)
{
    TestServer server({.steps = {{kHeader + "<html>One fetch</html>"}}});
    pointAt(server);
    form->Webbutton->setFocus();
    QTimer::singleShot(0, form->Webbutton, [&] { QTest::keyPress(form->Webbutton, Qt::Key_Space); });
    bool releasing = false;
    bool released = false;
    QObject::connect(form->Timer1, &TIdleTimer::OnTimer, form.get(), [&] {
        if (!releasing && !buttonShown()) {
            // Let go as input comes: an event of its own, not inside the tick.
            releasing = true;
            QMetaObject::invokeMethod(
                form->Webbutton,
                [&] {
                    QTest::keyRelease(form->Webbutton, Qt::Key_Space);
                    released = true;
                },
                Qt::QueuedConnection);
        }
    });
    fetch();
    ASSERT_TRUE(released);
    EXPECT_EQ(log().count("======= OPEN HOST DLG ========"), 1);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_TRUE(pageShown());
    EXPECT_TRUE(pageText().contains(QStringLiteral("One fetch")));
}

// A flood of taps, by pointer or by key, while a silent server keeps the
// fetch waiting: fetches nest two deep at most (the one tapped, and one
// started during its first wait); every tap beyond that is ignored with a
// line at debug level, and the clock goes on ticking.
struct FloodCase
{
    const char *what;
    std::function<void(TButton *)> tap;
};

class TapFlood : public WebTest, public ::testing::WithParamInterface<FloodCase>
{};

TEST_P(TapFlood, NestsNoDeeperThanTwo)
{
    static int ignored = 0;
    ignored = 0;
    QLoggingCategory::setFilterRules(QStringLiteral("orvellin.web.debug=true"));
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            if (text.endsWith(QLatin1String("fetches run: ignored")))
                ++ignored;
        });
    TestServer server({.closeAfter = false});
    pointAt(server);
    constexpr int kTaps = 1000;
    int taps = 0;
    // The taps queue up at once, as from a display, while the first fetch
    // waits; each is an event of its own.
    QTimer::singleShot(0, form.get(), [&] {
        for (int i = 0; i < kTaps; ++i) {
            QMetaObject::invokeMethod(
                form.get(),
                [&] {
                    ++taps;
                    GetParam().tap(form->Webbutton);
                },
                Qt::QueuedConnection);
        }
    });
    const int ticks = fetch();
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    EXPECT_EQ(taps, kTaps) << "every tap was handled during the fetch";
    EXPECT_EQ(log().count("======= OPEN HOST DLG ========"), TForm1::kMaxFetchDepth);
    EXPECT_EQ(server.connections(), TForm1::kMaxFetchDepth);
    EXPECT_EQ(ignored, kTaps - 1);
    // Both fetches ran out their waits on the ticks.
    EXPECT_GE(ticks, 2 * 39 - 3);
    EXPECT_TRUE(buttonShown());
    EXPECT_FALSE(pageShown());
}

INSTANTIATE_TEST_SUITE_P(
    Input, TapFlood,
    ::testing::Values(FloodCase{"taps", [](TButton *b) { QTest::mouseClick(b, Qt::LeftButton); }},
                      FloodCase{"Return presses", [](TButton *b) { QTest::keyClick(b, Qt::Key_Return); }},
                      FloodCase{"Space presses", [](TButton *b) { QTest::keyClick(b, Qt::Key_Space); }}),
    RowName());

} // namespace
