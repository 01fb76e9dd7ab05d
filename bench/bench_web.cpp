// The receive path for large replies, and the hand-off of a page to the panel.
#include "support/probe.h"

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

void BM_ReceiveReply(benchmark::State &state)
{
    FixedClock clock;
    auto form = BuildMainWindow();
    const QByteArray data = reply(state.range(0) * 1024 * 1024);
    for (auto _ : state) {
        TForm1Probe::resetReply(*form);
        for (qsizetype at = 0; at < data.size(); at += kChunk)
            TForm1Probe::takeChunk(*form,
                                   QByteArrayView(data).sliced(at, std::min<qsizetype>(kChunk, data.size() - at)));
        if (!TForm1Probe::pageComplete(*form))
            state.SkipWithError("the closing tag was not found");
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_ReceiveReply)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_PageHandOff(benchmark::State &state)
{
    FixedClock clock;
    auto form = BuildMainWindow();
    const QByteArray data = reply(100 * 1000);
    for (auto _ : state) {
        state.PauseTiming();
        TForm1Probe::resetReply(*form);
        TForm1Probe::takeChunk(*form, data);
        state.ResumeTiming();
        TForm1Probe::showPage(*form);
    }
}
BENCHMARK(BM_PageHandOff)->Unit(benchmark::kMillisecond);

} // namespace
