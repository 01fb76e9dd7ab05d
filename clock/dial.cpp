/*
 * Turns a time of day into angles, pixel positions and text for the dial. Hand angles go into
 * HandPolygon, which gets its outline points from DialPoint; nothing here keeps state between
 * calls.
 */
#include "clock/dial.h"

#include <cmath>
#include <numbers>

TPoint DialPoint(double r, double a)
{
    const double radians = (a * std::numbers::pi) / 180;
    const double x = 100 + r * std::cos(radians);
    const double y = 100 + r * std::sin(radians);
    return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

THandAngles HandAnglesAt(int hour, int minute, int second)
{
    // At 3:30:00 the minute hand stands at 30 * 6 - 90 = 90 and the hour hand at 3.5 * 30 - 90 =
    // 15 degrees, halfway between two numerals.
    return {
        double(6 * second - 90),
        (minute + second / 60.0) * 6 - 90,
        (hour + minute / 60.0) * 30 - 90,
    };
}

std::array<TPoint, 4> HandPolygon(double angle, double sideRadius, double tipRadius, double spread)
{
    return {
        TPoint{100, 100},
        DialPoint(sideRadius, angle + spread),
        DialPoint(tipRadius, angle),
        DialPoint(sideRadius, angle - spread),
    };
}

TPoint NumeralPosition(int index, int w, int h)
{
    switch (index) {
    case 0: return {100 - w / 2, 5};
    case 1: return {195 - w, 100 - h / 2};
    case 2: return {100 - w / 2, 195 - h};
    default: return {5, 100 - h / 2};
    }
}

QByteArray ReadoutText(int hour, int minute)
{
    QByteArray text = hour < 10 ? " " + QByteArray::number(hour) : QByteArray::number(hour);
    text += minute < 10 ? ":0" + QByteArray::number(minute) : ":" + QByteArray::number(minute);
    return text;
}
