// The receive path for large replies and the hand-off of a page to the
// panel, each driven through the parts that do the work; and what a whole
// fetch through the window costs in CPU time next to the idle clock.
#include "support/http_server.h"
#include "support/window.h"

#include "platform/Controls.h"
#include "platform/Html.h"
#include "platform/Streams.h"
#include "web/reply.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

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

// A page of `size` bytes made of one line repeated.
QByteArray page(qsizetype size, const QByteArray &line)
{
    QByteArray text = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>\r\n";
    text.reserve(size);
    while (text.size() + line.size() + 16 < size)
        text += line;
    text += "</body></html>";
    return text;
}

// From the reply in the buffer to the page on show: the wall time, and the
// longest stretch in it during which the window handled no message.
void BM_PageHandOff(benchmark::State &state)
{
    static const QByteArray lines[] = {"<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\r\n",
                                       "<b>a</b><i>b</i><span>c</span><br>\r\n", QByteArray(4096, 'w')};
    TIpHtmlPanel panel;
    panel.resize(240, 320);
    panel.show();
    TReplyScan scan;
    TStrings buffer;
    const QByteArray data = page(state.range(0) * 1024 * 1024 / 8, lines[state.range(1)]);
    QElapsedTimer sinceEvent;
    qint64 longestStall = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { longestStall = std::max(longestStall, sinceEvent.restart()); });
    for (auto _ : state) {
        state.PauseTiming();
        takeChunks(scan, buffer, data, data.size());
        state.ResumeTiming();
        sinceEvent.start();
        beat.start(10);
        // As the window hands a page on: header stripped, text streamed into
        // a document, the document to the panel.
        StripReplyHeader(buffer);
        TMemoryStream stream;
        buffer.SaveToStream(stream);
        stream.Seek(0, TMemoryStream::soBeginning);
        auto *document = new TIpHtml;
        document->LoadFromStream(stream);
        panel.SetHtml(document);
        longestStall = std::max(longestStall, sinceEvent.elapsed());
        beat.stop();
    }
    state.counters["longest_stall_ms"] = double(longestStall);
}
// Sizes in eighths of a MiB: 1 MiB and 8 MiB; flat paragraphs, tag-heavy,
// one long word.
BENCHMARK(BM_PageHandOff)
    ->ArgsProduct({{8, 64}, {0, 1, 2}})
    ->ArgNames({"eighths_MiB", "kind"})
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
