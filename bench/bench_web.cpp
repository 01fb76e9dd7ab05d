// The receive path for large replies and the hand-off of a page to the
// panel, each driven through the parts that do the work; and what a whole
// fetch through the window costs in CPU time next to the idle clock.
#include "support/http_server.h"
#include "support/process.h"
#include "support/window.h"

#include "platform/Controls.h"
#include "platform/Html.h"
#include "platform/Streams.h"
#include "web/reply.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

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

// The shapes of page a server may send, each filling the reply that is kept
// (8 MiB), or a fraction of it for a smoke run (ORVELLIN_BENCH_SCALE).
struct PageShape
{
    const char *name;
    QByteArray (*make)(qsizetype size);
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
     [](qsizetype size) { return repeated(std::min<qsizetype>(size, qsizetype(450000) * 4), "<html>", "<br>"); }},
    {"2000000_br", [](qsizetype size) { return repeated(size, "<html>", "<br>"); }},
    {"200000_p",
     [](qsizetype size) { return repeated(std::min<qsizetype>(size, qsizetype(200000) * 3), "<html>", "<p>"); }},
    {"100000_table_rows",
     [](qsizetype size) {
         return repeated(std::min<qsizetype>(size, qsizetype(100000) * 20), "<html><table>", "<tr><td>a<td>b</tr>");
     }},
    {"nested_lists", [](qsizetype size) { return nested(size, "<ul><li>", "item <b>text</b> "); }},
    {"nested_tables", [](qsizetype size) { return nested(size, "<table><tr><td>", "cell <b>text</b> "); }},
    {"one_word", [](qsizetype size) { return repeated(size, "<html><p>", "w"); }},
    {"references", [](qsizetype size) { return repeated(size, "<html><p>", "&amp;"); }},
    {"flat_paragraphs",
     [](qsizetype size) {
         return repeated(size, "<html><body>", "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\r\n");
     }},
    {"tag_heavy",
     [](qsizetype size) { return repeated(size, "<html><body>", "<b>a</b><i>b</i><span>c</span><br>\r\n"); }},
    {"short_lines", [](qsizetype size) { return repeated(size, "<html><pre>", "a\r\n"); }},
    {"empty_lines", [](qsizetype size) { return repeated(size, "<html><pre>", "\r\n"); }},
    {"lone_line_ends", [](qsizetype size) { return repeated(size, "<html><body>", "\n"); }},
    {"style_rules_and_lists",
     [](qsizetype size) {
         return repeated(size, "<html><style>" + QByteArray("p{color:red}").repeated(500) + "</style>", "<ul><li><p>x");
     }},
};

qsizetype pageSize()
{
    const double scale = qEnvironmentVariableIsSet("ORVELLIN_BENCH_SCALE")
                             ? QString::fromLatin1(qgetenv("ORVELLIN_BENCH_SCALE")).toDouble()
                             : 1.0;
    return qsizetype(8 * 1024 * 1024 * scale);
}

// From the reply in the buffer to the page on show, as the window hands a
// page on: header stripped, text streamed into a document, the document to
// the panel, the panel painted. Then the rest of the page is laid out while
// messages are handled. Reported: the hand-off's wall time, the time until
// the layout is complete, the longest stretch without a handled message,
// and the resident memory the page holds (after, less before).
void BM_PageHandOff(benchmark::State &state)
{
    const PageShape &shape = kShapes[state.range(0)];
    state.SetLabel(shape.name);
    TIpHtmlPanel panel;
    panel.resize(240, 320);
    panel.show();
    TReplyScan scan;
    TStrings buffer;
    QElapsedTimer sinceEvent;
    qint64 longestStall = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { longestStall = std::max(longestStall, sinceEvent.restart()); });
    qint64 handOff = 0;
    qint64 laidOut = 0;
    qint64 grown = 0;
    bool cut = false;
    for (auto _ : state) {
        state.PauseTiming();
        panel.SetHtml(new TIpHtml);
        malloc_trim(0);
        const qint64 before = ResidentKiB();
        {
            const QByteArray data = shape.make(pageSize());
            takeChunks(scan, buffer, data, kChunk);
        }
        state.ResumeTiming();
        QElapsedTimer wall;
        wall.start();
        sinceEvent.start();
        beat.start(10);
        StripReplyHeader(buffer);
        TMemoryStream stream;
        buffer.SaveToStream(stream);
        stream.Seek(0, TMemoryStream::soBeginning);
        auto *document = new TIpHtml;
        document->LoadFromStream(stream);
        panel.SetHtml(document);
        panel.repaint();
        handOff = wall.elapsed();
        longestStall = std::max(longestStall, sinceEvent.elapsed());
        // The rest is laid out in steps between messages.
        qreal height = -1;
        int still = 0;
        while (still < 5) {
            QTest::qWait(20);
            const qreal now = document->documentLayout()->documentSize().height();
            still = now == height ? still + 1 : 0;
            height = now;
        }
        laidOut = wall.elapsed() - 100;
        beat.stop();
        grown = ResidentKiB() - before;
        cut = document->Cut();
    }
    state.counters["hand_off_ms"] = double(handOff);
    state.counters["laid_out_ms"] = double(laidOut);
    state.counters["longest_stall_ms"] = double(longestStall);
    state.counters["resident_MiB"] = double(grown) / 1024;
    state.counters["cut"] = cut ? 1 : 0;
}
BENCHMARK(BM_PageHandOff)
    ->DenseRange(0, std::size(kShapes) - 1)
    ->ArgName("shape")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
        TestServer server(
            {answers ? std::vector<TestServer::Step>{{small}} : std::vector<TestServer::Step>{}, 0, {}, answers});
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
}
BENCHMARK(BM_FetchCpu)->Arg(0)->Arg(1)->ArgName("answers")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
