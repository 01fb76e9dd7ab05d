#pragma once

#include "platform/base/Types.h"

#include <QByteArray>

#include <array>

// Geometry of the 200 x 200 dial, centre (100, 100). Angles are in degrees
// clockwise from 3 o'clock (y grows downward), so -90 is 12 o'clock.

// The point at radius r and angle a, computed in double precision and
// truncated toward zero. The truncation is why the 12 o'clock tick lies at
// x = 99: cos 270 degrees comes out a hair below zero.
TPoint DialPoint(double r, double a);

struct THandAngles
{
    double second;
    double minute;
    double hour;
};

// Hours 12 to 23 come out 360 degrees on from 0 to 11 and point the same way.
THandAngles HandAnglesAt(int hour, int minute, int second);

// A hand: centre, side point at (sideRadius, angle + spread), tip at
// (tipRadius, angle), side point at (sideRadius, angle - spread).
std::array<TPoint, 4> HandPolygon(double angle, double sideRadius, double tipRadius, double spread);

// Top left corners of the numerals "12", "3", "6" and "9" (in that order)
// for a text of width w and height h, 5 pixels in from the bitmap's edge.
TPoint NumeralPosition(int index, int w, int h);

// " 9:05", "23:59": a blank before a one-digit hour, no seconds.
QByteArray ReadoutText(int hour, int minute);
