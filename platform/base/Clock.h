#pragma once

#include <QDateTime>

#include <functional>

// The program reads local wall-clock time only through Now(), so a test can
// put the clock at 03:00:00 or 23:59:59 without touching the machine's time.
using TDateTime = QDateTime;

TDateTime Now();
int HourOf(const TDateTime &t);
int MinuteOf(const TDateTime &t);
int SecondOf(const TDateTime &t);

// Replaces the time source; an empty function brings back the system clock.
void SetClockSource(std::function<TDateTime()> source);
