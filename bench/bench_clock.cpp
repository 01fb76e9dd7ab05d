// One redraw of the clock: hands only (within a minute), and with the face.
#include "support/window.h"

#include <benchmark/benchmark.h>

namespace {

void BM_UpdateClockHandsOnly(benchmark::State &state)
{
    FixedClock clock;
    auto form = BuildMainWindow();
    clock.set(10, 20, 5);
    form->updateclock(); // face and readout for minute 20
    int second = 0;
    for (auto _ : state) {
        clock.set(10, 20, 6 + second);
        second = (second + 1) % 50;
        form->updateclock();
    }
}
BENCHMARK(BM_UpdateClockHandsOnly);

void BM_UpdateClockWithFace(benchmark::State &state)
{
    FixedClock clock;
    auto form = BuildMainWindow();
    int minute = 1;
    for (auto _ : state) {
        clock.set(10, minute, 30);
        minute = minute % 59 + 1; // a new minute every call: face and readout
        form->updateclock();
    }
}
BENCHMARK(BM_UpdateClockWithFace);

} // namespace
