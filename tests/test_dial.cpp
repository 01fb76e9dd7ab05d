// Geometry of the dial and text of the readout, as plain functions.
#include "clock/dial.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

namespace {

struct PointCase
{
    const char *what;
    double r;
    double a;
    TPoint expected;
};

class DialPoints : public ::testing::TestWithParam<PointCase>
{};

TEST_P(DialPoints, TruncateTowardZero)
{
    const PointCase &c = GetParam();
    const TPoint p = DialPoint(c.r, c.a);
    EXPECT_EQ(p.X, c.expected.X);
    EXPECT_EQ(p.Y, c.expected.Y);
}

// The ticks at 3, 6, 9 and 12 o'clock, outer and inner ends, and the second
// hand's tip at 0 seconds.
INSTANTIATE_TEST_SUITE_P(
    Ticks, DialPoints,
    ::testing::Values(PointCase{"3 outer", 100, 0, {200, 100}}, PointCase{"3 inner", 95, 0, {195, 100}},
                      PointCase{"6 outer", 100, 90, {100, 200}}, PointCase{"6 inner", 95, 90, {100, 195}},
                      PointCase{"9 outer", 100, 180, {0, 100}}, PointCase{"9 inner", 95, 180, {5, 100}},
                      PointCase{"12 outer, x 99 by truncation", 100, 270, {99, 0}},
                      PointCase{"12 inner", 95, 270, {99, 5}}, PointCase{"second 0 tip", 95, -90, {100, 5}}),
    RowName());

// The hands' angles, worked out by hand: the second hand turns 6 degrees a
// second, the minute hand 6 degrees a minute and 0.1 degree a second, the
// hour hand 30 degrees an hour and 0.5 degree a minute (not moved by the
// seconds); all from -90 degrees at 12 o'clock.
struct AngleCase
{
    const char *what;
    int h, m, s;
    double second, minute, hour;
};

class HandAngles : public ::testing::TestWithParam<AngleCase>
{};

TEST_P(HandAngles, FollowHoursMinutesAndSeconds)
{
    const AngleCase &c = GetParam();
    const THandAngles a = HandAnglesAt(c.h, c.m, c.s);
    EXPECT_NEAR(a.second, c.second, 1e-9) << c.what;
    EXPECT_NEAR(a.minute, c.minute, 1e-9) << c.what;
    EXPECT_NEAR(a.hour, c.hour, 1e-9) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Times, HandAngles,
    ::testing::Values(AngleCase{"0:00:00", 0, 0, 0, -90, -90, -90}, AngleCase{"3:00:00", 3, 0, 0, -90, -90, 0},
                      AngleCase{"6:30:00", 6, 30, 0, -90, 90, 105}, AngleCase{"9:45:30", 9, 45, 30, 90, 183, 202.5},
                      AngleCase{"1:01:01", 1, 1, 1, -84, -83.9, -59.5},
                      AngleCase{"0:59:59", 0, 59, 59, 264, 269.9, -60.5},
                      // Hours 12 to 23 run a full turn on from 0 to 11.
                      AngleCase{"12:00:00", 12, 0, 0, -90, -90, 270}, AngleCase{"15:30:45", 15, 30, 45, 180, 94.5, 375},
                      AngleCase{"23:59:59", 23, 59, 59, 264, 269.9, 629.5}),
    RowName());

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

struct ReadoutCase
{
    const char *what; // the text expected
    int h, m;
};

class Readouts : public ::testing::TestWithParam<ReadoutCase>
{};

TEST_P(Readouts, HoursAndMinutesOnATwentyFourHourClock)
{
    const ReadoutCase &c = GetParam();
    EXPECT_EQ(ReadoutText(c.h, c.m), QByteArray(c.what));
}

INSTANTIATE_TEST_SUITE_P(Texts, Readouts,
                         ::testing::Values(ReadoutCase{" 0:00", 0, 0}, ReadoutCase{" 9:05", 9, 5},
                                           ReadoutCase{" 9:10", 9, 10}, ReadoutCase{"10:30", 10, 30},
                                           ReadoutCase{"12:07", 12, 7}, ReadoutCase{"23:59", 23, 59}),
                         RowName());

} // namespace
