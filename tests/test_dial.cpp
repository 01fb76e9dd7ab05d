// Geometry of the dial and text of the readout, as plain functions.
#include "clock/dial.h"

#include <gtest/gtest.h>

namespace {

struct PointCase
{
    double r;
    double a;
    TPoint expected;
};

TEST(DialPoint, TruncatesTowardZero)
{
    const PointCase cases[] = {
        // Ticks at 3, 6, 9 and 12 o'clock, outer and inner ends.
        {100, 0, {200, 100}},
        {95, 0, {195, 100}},
        {100, 90, {100, 200}},
        {95, 90, {100, 195}},
        {100, 180, {0, 100}},
        {95, 180, {5, 100}},
        {100, 270, {99, 0}},
        {95, 270, {99, 5}},
        // Second hand tips at 0, 15, 30 and 45 seconds.
        {95, -90, {100, 5}},
        {95, 0, {195, 100}},
        {95, 90, {100, 195}},
        {95, 180, {5, 100}},
    };
    for (const auto &c : cases) {
        const TPoint p = DialPoint(c.r, c.a);
        EXPECT_EQ(p.X, c.expected.X) << "r=" << c.r << " a=" << c.a;
        EXPECT_EQ(p.Y, c.expected.Y) << "r=" << c.r << " a=" << c.a;
    }
}

TEST(HandAngles, FollowHoursMinutesAndSeconds)
{
    const THandAngles a = HandAnglesAt(15, 30, 45);
    EXPECT_DOUBLE_EQ(a.second, 180);
    EXPECT_DOUBLE_EQ(a.minute, (30 + 45 / 60.0) * 6 - 90);
    EXPECT_DOUBLE_EQ(a.hour, (15 + 30 / 60.0) * 30 - 90);
    // Hours 12 to 23 run a full turn on from 0 to 11.
    EXPECT_DOUBLE_EQ(HandAnglesAt(15, 0, 0).hour - HandAnglesAt(3, 0, 0).hour, 360);
}

TEST(HandPolygon, SidePointsSpreadAroundTheTip)
{
    const auto hour = HandPolygon(HandAnglesAt(3, 0, 0).hour, 60, 65, 4);
    EXPECT_EQ(hour[0], (TPoint{100, 100}));
    EXPECT_EQ(hour[1], (TPoint{159, 104}));
    EXPECT_EQ(hour[2], (TPoint{165, 100}));
    EXPECT_EQ(hour[3], (TPoint{159, 95}));
}

TEST(Numerals, SitFivePixelsInsideTheEdge)
{
    EXPECT_EQ(NumeralPosition(0, 17, 14), (TPoint{92, 5}));
    EXPECT_EQ(NumeralPosition(1, 9, 15), (TPoint{186, 93}));
    EXPECT_EQ(NumeralPosition(2, 9, 14), (TPoint{96, 181}));
    EXPECT_EQ(NumeralPosition(3, 9, 15), (TPoint{5, 93}));
}

TEST(Readout, HoursAndMinutesOnATwentyFourHourClock)
{
    const struct
    {
        int h, m;
        const char *text;
    } cases[] = {
        {0, 0, " 0:00"}, {9, 5, " 9:05"}, {10, 30, "10:30"}, {12, 7, "12:07"}, {23, 59, "23:59"}, {9, 10, " 9:10"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadoutText(c.h, c.m), QByteArray(c.text)) << c.h << ":" << c.m;
}

} // namespace
