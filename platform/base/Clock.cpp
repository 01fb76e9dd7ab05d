#include "platform/base/Clock.h"

#include <utility>

namespace {
std::function<TDateTime()> &clockSource()
{
    static std::function<TDateTime()> source;
    return source;
}
} // namespace

TDateTime Now()
{
    const auto &source = clockSource();
    // Read afresh every time: a change of time zone or a resume from suspend
    // shows at the next reading.
    return source ? source() : QDateTime::currentDateTime();
}

int HourOf(const TDateTime &t)
{
    return t.time().hour();
}
int MinuteOf(const TDateTime &t)
{
    return t.time().minute();
}
int SecondOf(const TDateTime &t)
{
    return t.time().second();
}

void SetClockSource(std::function<TDateTime()> source)
{
    clockSource() = std::move(source);
}
