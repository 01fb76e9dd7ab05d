// The receive path for large replies and the hand-off of a page to the
// panel, each driven through the parts that do the work; and what a whole
// fetch through the window costs in CPU time next to the idle clock.
#include "bench/bound.h"
#include "support/http_server.h"
#include "support/manual_page.h"
#include "support/process.h"
#include "support/window.h"

#include "platform/controls/Controls.h"
#include "platform/panel/Html.h"
#include "platform/base/Streams.h"
#include "web/reply.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

namespace {

constexpr int kChunk = 64 * 1024;

QByteArray reply(qsizetype size)
{
    QByteArray text = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>\r\n";
    const QByteArray line = "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\r\n";
    while (text.size() + line.size() < size)
        text += line;
    text.resize(size - 9, 'x');
    text += "\r\n</html>"; // at the very end: every chunk is searched
    return text;
}

// Each chunk as the window takes it: through the scanner into the buffer.
void takeChunks(TReplyScan &scan, TStrings &lines, QByteArrayView data, qsizetype chunk)
{
    scan.Reset();
    lines.Clear();
    for (qsizetype at = 0; at < data.size(); at += chunk) {
        bool firstDrop = false;
        const QByteArrayView kept = scan.Admit(data.sliced(at, std::min(chunk, data.size() - at)), &firstDrop);
        if (!kept.isEmpty())
            lines.AppendStream(kept);
    }
}

void BM_ReceiveReply(benchmark::State &state)
{
    const QByteArray data = reply(state.range(0) * 1024 * 1024);
    TReplyScan scan;
    TStrings lines;
    for (auto _ : state) {
        takeChunks(scan, lines, data, kChunk);
        if (!scan.TagSeen())
            state.SkipWithError("the closing tag was not found");
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_ReceiveReply)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// The bounds of a hand-off, each a ratio to a yardstick of the same run: a
// machine three times as slow stretches both sides of a ratio alike, so the
// margin over what was measured covers how much the ratio itself varies
// from run to run, not the machine's speed.
struct HandOffBounds
{
    double firstScreen; // in small pages
    double longestStep; // in idle ticks
};

// The shapes of page a server may send, each filling the reply that is kept
// (8 MiB), or a fraction of it for a smoke run (ORVELLIN_BENCH_SCALE).
struct PageShape
{
    const char *name;
    QByteArray (*make)(qsizetype size);
    // The smoke run's bounds for this shape: twice the worst ratio of six
    // runs, two of them beside a build, so that a page three times as slow
    // to hand on, or a step three times as long, goes over.
    HandOffBounds smoke;
};

QByteArray repeated(qsizetype size, const QByteArray &head, const QByteArray &unit, const QByteArray &tail = {})
{
    QByteArray text = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + head;
    text.reserve(size + 64);
    while (text.size() + unit.size() + tail.size() + 16 <= size)
        text += unit;
    text += tail + "</html>";
    return text;
}

// Elements nested 200 deep, past the nesting cut, then text.
QByteArray nested(qsizetype size, const QByteArray &open, const QByteArray &inner)
{
    return repeated(size, "<html><body>" + open.repeated(200), inner);
}

const PageShape kShapes[] = {
    {"450000_br",
     [](qsizetype size) { return repeated(std::min<qsizetype>(size, qsizetype(450000) * 4), "<html>", "<br>"); },
     {120, 1500}},
    {"2000000_br", [](qsizetype size) { return repeated(size, "<html>", "<br>"); }, {130, 1600}},
    {"200000_p",
     [](qsizetype size) { return repeated(std::min<qsizetype>(size, qsizetype(200000) * 3), "<html>", "<p>"); },
     {180, 7200}},
    {"100000_table_rows",
     [](qsizetype size) {
         return repeated(std::min<qsizetype>(size, qsizetype(100000) * 20), "<html><table>", "<tr><td>a<td>b</tr>");
     },
     {420, 3300}},
    {"nested_lists", [](qsizetype size) { return nested(size, "<ul><li>", "item <b>text</b> "); }, {570, 6800}},
    {"nested_tables", [](qsizetype size) { return nested(size, "<table><tr><td>", "cell <b>text</b> "); }, {770, 3600}},
    {"one_word", [](qsizetype size) { return repeated(size, "<html><p>", "w"); }, {160, 2400}},
    {"references", [](qsizetype size) { return repeated(size, "<html><p>", "&amp;"); }, {150, 1900}},
    {"flat_paragraphs",
     [](qsizetype size) {
         return repeated(size, "<html><body>", "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\r\n");
     },
     {130, 1700}},
    {"tag_heavy",
     [](qsizetype size) { return repeated(size, "<html><body>", "<b>a</b><i>b</i><span>c</span><br>\r\n"); },
     {290, 2800}},
    {"short_lines", [](qsizetype size) { return repeated(size, "<html><pre>", "a\r\n"); }, {210, 3800}},
    {"empty_lines", [](qsizetype size) { return repeated(size, "<html><pre>", "\r\n"); }, {160, 4900}},
    {"lone_line_ends", [](qsizetype size) { return repeated(size, "<html><body>", "\n"); }, {220, 160}},
    {"numbered_list_items",
     [](qsizetype size) { return repeated(size, "<html><body><ol>", "<li>an item of a long list\r\n"); },
     {140, 3100}},
    {"style_rules_and_lists",
     [](qsizetype size) {
         return repeated(size, "<html><style>" + QByteArray("p{color:red}").repeated(500) + "</style>", "<ul><li><p>x");
     },
     {130, 2500}},
    // Cells that span thousands of columns and rows: the engine lays out
    // each column of each row.
    {"spanning_cells",
     [](qsizetype size) { return repeated(size, "<html><table>", "<tr><td colspan=20000 rowspan=20000>a</td></tr>"); },
     {90, 2200}},
    // Floating images and tables: the engine lays each one out against the
    // others.
    {"floating_images",
     [](qsizetype size) { return repeated(size, "<html><p>", "<img align=left width=2 height=2>w "); },
     {280, 2900}},
    {"floating_tables",
     [](qsizetype size) {
         return repeated(size, "<html><body>", "<table style=\"float:left\"><tr><td>x</td></tr></table>");
     },
     {650, 5600}},
    {"paragraph_separators", [](qsizetype size) { return repeated(size, "<html><p>", "&#8233;"); }, {80, 560}},
};

double pageScale()
{
    return qEnvironmentVariableIsSet("ORVELLIN_BENCH_SCALE")
               ? QString::fromLatin1(qgetenv("ORVELLIN_BENCH_SCALE")).toDouble()
               : 1.0;
}

qsizetype pageSize()
{
    return qsizetype(8 * 1024 * 1024 * pageScale());
}

// Steps are measured in the window thread's CPU time (ThreadCpuUs), not in
// wall time: the longest of many wall-time stretches would measure a wait
// for a core on a busy machine.
struct HandOff
{
    qint64 firstScreenUs = 0; // CPU time from the reply in the buffer to the first piece painted
    qint64 wholeMs = 0;       // wall time to the last piece added and laid out
    qint64 longestStepUs = 0; // after the hand-off, the most CPU time between two handled messages
    qint64 residentKiB = 0;   // what the page holds, after less before
    bool cut = false;
};

// From the reply in the buffer to the page on show, as the window hands a
// page on: header stripped, text streamed into a document, the document to
// the panel, the panel painted. Then the panel adds the rest of the page
// piece by piece between messages, and the layout follows, until both stop.
HandOff handOff(TIpHtmlPanel &panel, const QByteArray &data, bool waitForWhole)
{
    TReplyScan scan;
    TStrings buffer;
    qint64 lastBeat = 0;
    qint64 longestStep = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = ThreadCpuUs();
        longestStep = std::max(longestStep, now - lastBeat);
        lastBeat = now;
    });
    HandOff result;
    panel.SetHtml(new TIpHtml);
    malloc_trim(0);
    const qint64 before = ResidentKiB();
    takeChunks(scan, buffer, data, kChunk);
    QElapsedTimer wall;
    wall.start();
    const qint64 cpuAtStart = ThreadCpuUs();
    beat.start(10);
    StripReplyHeader(buffer);
    TMemoryStream stream;
    buffer.SaveToStream(stream);
    stream.Seek(0, TMemoryStream::soBeginning);
    auto *document = new TIpHtml;
    document->LoadFromStream(stream);
    panel.SetHtml(document);
    panel.repaint();
    result.firstScreenUs = ThreadCpuUs() - cpuAtStart;
    lastBeat = ThreadCpuUs();
    longestStep = 0;
    if (waitForWhole) {
        qreal height = -1;
        int still = 0;
        while (still < 5) {
            QTest::qWait(20);
            const qreal now = document->documentLayout()->documentSize().height();
            still = document->Whole() && now == height ? still + 1 : 0;
            height = now;
        }
        result.wholeMs = wall.elapsed() - 100;
    }
    beat.stop();
    result.longestStepUs = longestStep;
    result.residentKiB = ResidentKiB() - before;
    result.cut = document->Cut();
    return result;
}

// The yardsticks measured in the same run, so that rows compare across
// machines: a small page's hand-off, and one tick of the idle clock that
// redraws the dial.
struct Yardsticks
{
    double smallPageUs = 0;
    double idleTickUs = 0;
};

Yardsticks yardsticks(TIpHtmlPanel &panel)
{
    Yardsticks y;
    const QByteArray small = "HTTP/1.0 200 OK\r\n\r\n<html><body><h1>News</h1><p>A small page of a few lines, "
                             "<b>with</b> a <a href=\"x\">link</a>.</p><ul><li>one<li>two</ul></body></html>";
    std::vector<qint64> pages;
    pages.reserve(9);
    for (int i = 0; i < 9; ++i)
        pages.push_back(handOff(panel, small, false).firstScreenUs);
    std::sort(pages.begin(), pages.end());
    y.smallPageUs = double(pages[pages.size() / 2]);

    FixedClock clock;
    auto form = BuildMainWindow();
    std::vector<qint64> ticks;
    ticks.reserve(61);
    for (int i = 0; i < 61; ++i) {
        clock.advanceSeconds(1);
        const qint64 before = ThreadCpuUs();
        form->Timer1Timer(form->Timer1);
        ticks.push_back(ThreadCpuUs() - before);
    }
    std::sort(ticks.begin(), ticks.end());
    y.idleTickUs = double(ticks[ticks.size() / 2]);
    Application.ResetForTesting();
    return y;
}

// Pages of 8 MiB, as the full run measures them (in wall time, which the
// CPU time does not exceed): at worst a first screen 2,000 small pages long
// (8 MiB of lone line ends) and a step between two events 5,000 idle ticks
// long (the 8 MiB Node.js manual); three times that. The clock's tick waits
// for such a step.
constexpr HandOffBounds kFullSizeBounds{6000, 15000};

// The smoke run's pages are 5% the size; each shape has its own bounds.
constexpr double kSmokeScale = 0.05;

void report(benchmark::State &state, const HandOff &h, const Yardsticks &y, const HandOffBounds &bounds)
{
    state.counters["first_screen_ms"] = double(h.firstScreenUs) / 1000;
    state.counters["whole_ms"] = double(h.wholeMs);
    state.counters["longest_step_ms"] = double(h.longestStepUs) / 1000;
    state.counters["resident_MiB"] = double(h.residentKiB) / 1024;
    state.counters["cut"] = h.cut ? 1 : 0;
    // Against the yardsticks of the same run.
    state.counters["first_screen_x_small_page"] = double(h.firstScreenUs) / y.smallPageUs;
    state.counters["longest_step_x_idle_tick"] = double(h.longestStepUs) / y.idleTickUs;
    state.counters["small_page_us"] = y.smallPageUs;
    state.counters["idle_tick_us"] = y.idleTickUs;
    CheckBound(state, "first screen in small pages", double(h.firstScreenUs) / y.smallPageUs, bounds.firstScreen);
    CheckBound(state, "longest step in idle ticks", double(h.longestStepUs) / y.idleTickUs, bounds.longestStep);
}

// How far a hand-off is from its bounds: over 1 is over one of them.
double overBounds(const HandOff &h, const Yardsticks &y, const HandOffBounds &bounds)
{
    return std::max(double(h.firstScreenUs) / y.smallPageUs / bounds.firstScreen,
                    double(h.longestStepUs) / y.idleTickUs / bounds.longestStep);
}

// One page's hand-off and growth on a panel of the window's size, reported
// with the yardsticks of the same run. The longest step is the longest of
// thousands, and beside a busy build one of them now and then takes twice
// its CPU time (the other work on the core holds the caches and the memory
// bus; a thread's CPU time still counts that): a page over a bound is
// measured once more, yardsticks too, and the better run holds. A page
// that became slower is over in both.
void measureHandOff(benchmark::State &state, const std::function<QByteArray()> &reply, const HandOffBounds &bounds)
{
    TIpHtmlPanel panel;
    panel.resize(240, 320);
    panel.show();
    Yardsticks y = yardsticks(panel);
    HandOff h;
    for (auto _ : state)
        h = handOff(panel, reply(), true);
    int runs = 1;
    if (overBounds(h, y, bounds) > 1) {
        const Yardsticks again = yardsticks(panel);
        const HandOff second = handOff(panel, reply(), true);
        // The rows before are written out first, so that in a log of both
        // streams this note stands right before its row.
        std::fflush(stdout);
        std::fprintf(stderr,
                     "the next row was over a bound (first screen %.0f small pages, longest step %.0f idle ticks), "
                     "measured again: %.0f and %.0f\n",
                     double(h.firstScreenUs) / y.smallPageUs, double(h.longestStepUs) / y.idleTickUs,
                     double(second.firstScreenUs) / again.smallPageUs, double(second.longestStepUs) / again.idleTickUs);
        if (overBounds(second, again, bounds) < overBounds(h, y, bounds)) {
            h = second;
            y = again;
        }
        runs = 2;
    }
    state.counters["runs"] = runs;
    report(state, h, y, bounds);
}

void BM_PageHandOff(benchmark::State &state)
{
    const PageShape &shape = kShapes[state.range(0)];
    state.SetLabel(shape.name);
    // Pages no larger than the smoke run's are held to the shape's bounds.
    measureHandOff(
        state, [&] { return shape.make(pageSize()); }, pageScale() <= kSmokeScale ? shape.smoke : kFullSizeBounds);
}
BENCHMARK(BM_PageHandOff)
    ->DenseRange(0, std::size(kShapes) - 1)
    ->ArgName("shape")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Real pages: Debian's manuals where installed, and a generated page of
// 8 MiB in a manual's proportions.
void BM_RealPageHandOff(benchmark::State &state)
{
    const int row = int(state.range(0));
    const bool generated = row == int(std::size(kManuals));
    state.SetLabel(generated ? "generated_manual_8MiB" : kManuals[row].first);
    const QByteArray body = generated ? ManualLikePage(8 * 1024 * 1024 - 64) : ReadManual(kManuals[row].second);
    if (body.isEmpty()) {
        state.SkipWithError("the manual could not be read");
        return;
    }
    measureHandOff(
        state, [&] { return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body; }, kFullSizeBounds);
}
// A row for each manual installed (Debian's bash-doc, sqlite3-doc and
// nodejs-doc have them; a manual not installed has no row, as an error
// would fail the run), and the generated page.
void installedManuals(benchmark::internal::Benchmark *benchmark)
{
    for (int row = 0; row < int(std::size(kManuals)); ++row)
        if (QFile::exists(QString::fromLatin1(kManuals[row].second)))
            benchmark->Arg(row);
    benchmark->Arg(int(std::size(kManuals)));
}
BENCHMARK(BM_RealPageHandOff)
    ->Apply(installedManuals)
    ->ArgName("page")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The replies the fuzzers kept for being slow, each shaped, parsed and laid
// out whole: the slowest of them, against a small page's hand-off.
void BM_SlowFuzzReplies(benchmark::State &state)
{
    const QDir folder(QStringLiteral(ORVELLIN_SOURCE_DIR "/tests/fuzz/regressions/reply"));
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    TIpHtmlPanel panel;
    panel.resize(240, 320);
    panel.show();
    const Yardsticks y = yardsticks(panel);
    qint64 slowestUs = 0;
    QString slowest;
    for (auto _ : state) {
        for (const QString &name : names) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray data = file.readAll();
            const qint64 before = ThreadCpuUs();
            TIpHtml page;
            page.LoadFromBytes(data);
            page.AddRest();
            page.setTextWidth(240);
            (void)page.size();
            const qint64 us = ThreadCpuUs() - before;
            if (us > slowestUs) {
                slowestUs = us;
                slowest = name;
            }
        }
    }
    state.SetLabel(slowest.toStdString());
    state.counters["replies"] = double(names.size());
    state.counters["slowest_ms"] = double(slowestUs) / 1000;
    state.counters["slowest_x_small_page"] = double(slowestUs) / y.smallPageUs;
    // Measured in six runs, two of them beside a build: 166 to 283 small
    // pages (the spanning cells, the nested tables). Twice the worst.
    CheckBound(state, "slowest kept reply in small pages", double(slowestUs) / y.smallPageUs, 570);
}
BENCHMARK(BM_SlowFuzzReplies)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

qint64 processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// A whole fetch on the real 250 ms tick against a server that never answers
// (arg 0) or that sends a small page (arg 1), then the idle clock for the
// same span. A wait that spins costs a core for the whole fetch.
void BM_FetchCpu(benchmark::State &state)
{
    const bool answers = state.range(0) == 1;
    const QByteArray small =
        "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body><p>Small page</p></body></html>";
    qint64 fetchCpu = 0;
    qint64 idleCpu = 0;
    qint64 span = 0;
    for (auto _ : state) {
        TestServer server({.steps = answers ? std::vector<TestServer::Step>{{small}} : std::vector<TestServer::Step>{},
                           .closeAfter = answers});
        UseServer("127.0.0.1", server.port());
        auto form = BuildMainWindow(true);
        form->show();
        QElapsedTimer wall;
        wall.start();
        const qint64 before = processCpuMs();
        form->Webbutton->click();
        fetchCpu = processCpuMs() - before;
        span = wall.elapsed();
        if (answers != IsShown(form->HTPanel))
            state.SkipWithError("the fetch did not end as the server meant");
        form->HTPanel->hide();
        const qint64 idleBefore = processCpuMs();
        QTest::qWait(int(span));
        idleCpu = processCpuMs() - idleBefore;
        form.reset();
        Application.ResetForTesting();
    }
    state.counters["fetch_cpu_ms"] = double(fetchCpu);
    state.counters["idle_cpu_ms"] = double(idleCpu);
    state.counters["span_ms"] = double(span);
    // A fetch mostly waits: it costs about what the idle clock costs over
    // the same span (0.4 times it against the silent server, 0.9 times
    // against a small page, measured). A wait that spins costs a core.
    CheckBound(state, "fetch's CPU in the idle clock's", double(fetchCpu) / double(std::max<qint64>(idleCpu, 1)), 3);
}
BENCHMARK(BM_FetchCpu)->Arg(0)->Arg(1)->ArgName("answers")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
