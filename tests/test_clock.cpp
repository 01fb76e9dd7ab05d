// The dial, the readout, the tick and the idle exit, through the real window
// with the clock set by the test.
#include "clock/dial.h"
#include "support/row_name.h"
#include "support/window.h"

#include <QAccessible>
#include <QFontInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

constexpr QRgb kFace = 0xFF91A2AC; // red 145, green 162, blue 172
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kGreen = 0xFF00FF00;

// Columns [first, last] that hold a green pixel, or {-1, -1}.
std::pair<int, int> GreenColumns(const QImage &image)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] != kGreen)
                continue;
            first = first < 0 ? x : std::min(first, x);
            last = std::max(last, x);
        }
    }
    return {first, last};
}

class ClockTest : public ::testing::Test
{
protected:
    void SetUp() override { form = BuildMainWindow(); }
    void TearDown() override { Application.ResetForTesting(); }

    // One timer event at the given time.
    void tickAt(int h, int m, int s)
    {
        clock.set(h, m, s);
        form->Timer1Timer(form->Timer1);
    }
    QImage dial() const { return form->img1->Bitmap(); }

    FixedClock clock;
    std::unique_ptr<TForm1> form;
};

TEST_F(ClockTest, StartsBlank)
{
    EXPECT_FALSE(form->img1->HasPicture());
    EXPECT_FALSE(form->img2->HasPicture());
    EXPECT_FALSE(IsShown(form->HTPanel)); // hidden by start-up though the layout leaves it visible
}

// A point on each hand, away from the others and from the numerals, in the
// hand's colour.
struct HandCase
{
    const char *what;
    int h, m, s;
    QPoint at;
    QRgb colour;
};

class HandsPoint : public ClockTest, public ::testing::WithParamInterface<HandCase>
{};

TEST_P(HandsPoint, WhereTheTimeSays)
{
    const HandCase &c = GetParam();
    clock.set(c.h, c.m, c.s);
    form->updateclock();
    const QImage image = dial();
    EXPECT_EQ(image.pixel((QPointF(c.at) * image.devicePixelRatio()).toPoint()), c.colour);
}

constexpr QRgb kSecondHand = 0xFF808080;
constexpr QRgb kHourHand = 0xFFDFEEE8;
constexpr QRgb kMinuteHand = 0xFF2F383E;

INSTANTIATE_TEST_SUITE_P(Times, HandsPoint,
                         ::testing::Values(HandCase{"second 0 up", 10, 20, 0, {100, 50}, kSecondHand},
                                           HandCase{"second 15 right", 10, 20, 15, {150, 100}, kSecondHand},
                                           HandCase{"second 30 down", 10, 20, 30, {100, 150}, kSecondHand},
                                           HandCase{"second 45 left", 10, 20, 45, {50, 100}, kSecondHand},
                                           HandCase{"hour 3 right", 3, 0, 30, {140, 100}, kHourHand},
                                           HandCase{"hour 21 left", 21, 0, 30, {60, 100}, kHourHand},
                                           HandCase{"minute 0 up", 0, 0, 30, {102, 55}, kMinuteHand},
                                           HandCase{"minute 30 down", 6, 30, 10, {99, 170}, kMinuteHand}),
                         RowName());

// The ticks, the numerals and the readout, each found in its place in its
// colour. Run at density 1 and, in clock_hidpi, at density 2: the two
// drawings agree at these places, and with the hands above.
struct SampleCase
{
    const char *what;
    QRect box; // logical pixels
    QRgb colour;
    int pixels = 1; // logical pixels of the colour in the box at least
    bool readout = false;
};

class DialSamples : public ClockTest, public ::testing::WithParamInterface<SampleCase>
{};

TEST_P(DialSamples, ShowTheirColourAtEveryDensity)
{
    const SampleCase &c = GetParam();
    tickAt(10, 20, 5);
    tickAt(10, 21, 0);
    const QImage image = c.readout ? form->img2->Bitmap() : dial();
    const qreal ratio = image.devicePixelRatio();
    const QRect box(c.box.topLeft() * ratio, c.box.size() * ratio);
    int found = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            found += image.pixel(x, y) == c.colour;
    // A one-pixel line is one logical pixel wide at every density.
    EXPECT_GE(found, int(c.pixels * ratio * ratio)) << c.what;
}

constexpr QRgb kNumeral = 0xFF1D698B;

INSTANTIATE_TEST_SUITE_P(Places, DialSamples,
                         ::testing::Values(SampleCase{"12 o'clock tick", {99, 0, 3, 4}, kBlack, 4},
                                           SampleCase{"3 o'clock tick", {196, 99, 4, 3}, kBlack, 4},
                                           SampleCase{"6 o'clock tick", {99, 196, 3, 4}, kBlack, 4},
                                           SampleCase{"9 o'clock tick", {0, 99, 4, 3}, kBlack, 4},
                                           SampleCase{"numeral 12", {85, 3, 30, 25}, kNumeral},
                                           SampleCase{"numeral 3", {170, 85, 30, 30}, kNumeral},
                                           SampleCase{"numeral 6", {85, 170, 30, 30}, kNumeral},
                                           SampleCase{"numeral 9", {0, 85, 30, 30}, kNumeral},
                                           SampleCase{"readout", {0, 0, 104, 42}, kGreen, 100, true}),
                         RowName());

TEST_F(ClockTest, HoursAfterNoonPointAsTheMorningOnes)
{
    const auto dialAt = [this](int h) {
        auto fresh = BuildMainWindow();
        clock.set(h, 10, 40);
        fresh->updateclock();
        return fresh->img1->Bitmap();
    };
    EXPECT_EQ(dialAt(15), dialAt(3));
}

TEST_F(ClockTest, FaceShowsTicksAndItsColour)
{
    tickAt(10, 20, 5);
    const QImage image = dial();
    ASSERT_EQ(image.size(), QSize(200, 200));
    EXPECT_EQ(image.pixel(30, 30), kFace);
    // The ticks at 12, 3, 6 and 9 o'clock, drawn up to their inner ends.
    // A line stops short of its end point, and the bitmap ends at 199.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(image.pixel(99, i), kBlack) << "12 o'clock " << i;
        EXPECT_EQ(image.pixel(i, 100), kBlack) << "9 o'clock " << i;
    }
    for (int i = 196; i < 200; ++i) {
        EXPECT_EQ(image.pixel(i, 100), kBlack) << "3 o'clock " << i;
        EXPECT_EQ(image.pixel(100, i), kBlack) << "6 o'clock " << i;
    }
    // The three hands in their colours.
    const auto count = [&image](QRgb colour) {
        int n = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                n += image.pixel(x, y) == colour;
        return n;
    };
    EXPECT_GT(count(qRgb(128, 128, 128)), 40);  // second hand
    EXPECT_GT(count(qRgb(223, 238, 232)), 100); // hour hand
    EXPECT_GT(count(qRgb(47, 56, 62)), 100);    // minute hand
    EXPECT_GT(count(qRgb(29, 105, 139)), 20);   // numerals
}

TEST_F(ClockTest, FaceIsRepaintedOnlyWhenTheMinuteChanges)
{
    tickAt(10, 20, 5);
    // A mark the hands never reach: it survives as long as the face is not
    // repainted.
    const auto mark = [this] {
        TCanvas &canvas = form->img1->Canvas();
        canvas.Brush.Color = RGBToColor(255, 0, 0);
        canvas.FillRect({1, 1, 3, 3});
    };
    mark();
    tickAt(10, 20, 6);
    EXPECT_EQ(dial().pixel(1, 1), qRgb(255, 0, 0)) << "same minute: face kept";
    tickAt(10, 21, 0);
    EXPECT_EQ(dial().pixel(1, 1), kFace) << "new minute: face repainted";
    mark();
    tickAt(10, 21, 1);
    EXPECT_EQ(dial().pixel(1, 1), qRgb(255, 0, 0));
}

TEST_F(ClockTest, PaintingOverLeavesNoTraceOfTheOldHands)
{
    // Draw 10:20:05 and then 10:20:40 in the same minute; the result must be
    // exactly the dial a fresh window draws for 10:20:40 alone.
    tickAt(10, 20, 5);
    tickAt(10, 20, 40);
    const QImage incremental = dial();

    auto fresh = BuildMainWindow();
    clock.set(10, 20, 40);
    fresh->Timer1Timer(fresh->Timer1);
    const QImage whole = fresh->img1->Bitmap();

    int differing = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            differing += incremental.pixel(x, y) != whole.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

TEST_F(ClockTest, TwoCallsInOneSecondDrawTheSameDial)
{
    clock.set(7, 42, 13);
    form->updateclock();
    const QImage first = dial();
    form->updateclock();
    EXPECT_EQ(dial(), first);
}

// What assistive technology is told: the window as a window with its
// caption, the dial as an image and the readout as text, both named by the
// time the readout shows,
// renamed when the readout changes.
TEST_F(ClockTest, ScreenReaderGetsTheTimeTheReadoutShows)
{
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(form.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("The Marivane v1.0"));
    QAccessibleInterface *dial = QAccessible::queryAccessibleInterface(form->img1);
    QAccessibleInterface *readout = QAccessible::queryAccessibleInterface(form->img2);
    ASSERT_NE(dial, nullptr);
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(dial->role(), QAccessible::Graphic);
    EXPECT_EQ(readout->role(), QAccessible::StaticText);

    tickAt(10, 21, 5);
    EXPECT_EQ(dial->text(QAccessible::Name), QStringLiteral("10:21"));
    EXPECT_EQ(readout->text(QAccessible::Name), QStringLiteral("10:21"));
    EXPECT_EQ(readout->text(QAccessible::Description), QStringLiteral("Digital clock"));

    tickAt(10, 21, 6);
    tickAt(10, 22, 0);
    EXPECT_EQ(readout->text(QAccessible::Name), QStringLiteral("10:22"));
    EXPECT_EQ(dial->text(QAccessible::Name), QStringLiteral("10:22"));
}

// Return and Enter press the focused Web button, as Space does, while it
// shows.
TEST_F(ClockTest, ReturnPressesTheFocusedButton)
{
    QSignalSpy clicks(form->Webbutton, &TButton::OnClick);
    QObject::disconnect(form->Webbutton, &TButton::OnClick, form.get(), nullptr);
    form->Webbutton->setFocus();
    QTest::keyClick(form->Webbutton, Qt::Key_Return);
    QTest::keyClick(form->Webbutton, Qt::Key_Enter);
    QTest::keyClick(form->Webbutton, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 3);
    // Hidden during a fetch, it may keep the focus; it takes no key then.
    form->Webbutton->hide();
    QTest::keyClick(form->Webbutton, Qt::Key_Return);
    QTest::keyClick(form->Webbutton, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 3);
}

// Space acts when it is let go, so what happens to the button between the
// press and the release decides whether the release clicks: a button hidden
// meanwhile (a fetch's first wait has ended) takes nothing, shown again or
// not; one left visible clicks as usual.
struct SpaceCase
{
    const char *what;
    std::function<void(TButton *)> betweenPressAndRelease;
    int clicks;
};

class SpaceReleased : public ClockTest, public ::testing::WithParamInterface<SpaceCase>
{};

TEST_P(SpaceReleased, ClicksOnlyWhereTheButtonStayedShown)
{
    TButton *button = form->Webbutton;
    QSignalSpy clicks(button, &TButton::OnClick);
    QObject::disconnect(button, &TButton::OnClick, form.get(), nullptr);
    form->show();
    button->setFocus();
    QTest::keyPress(button, Qt::Key_Space);
    GetParam().betweenPressAndRelease(button);
    QTest::keyRelease(button, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), GetParam().clicks);
    EXPECT_FALSE(button->isDown());
}

INSTANTIATE_TEST_SUITE_P(Rows, SpaceReleased,
                         ::testing::Values(SpaceCase{"left_shown", [](TButton *) {}, 1},
                                           SpaceCase{"hidden", [](TButton *b) { b->hide(); }, 0},
                                           SpaceCase{"hidden_then_shown", [](TButton *b) { b->hide(), b->show(); }, 0},
                                           SpaceCase{"disabled_then_enabled",
                                                     [](TButton *b) { b->setEnabled(false), b->setEnabled(true); }, 0}),
                         RowName());

TEST_F(ClockTest, ReadoutWaitsForAMinuteOtherThanZero)
{
    tickAt(10, 0, 20);
    EXPECT_TRUE(form->img1->HasPicture()) << "the dial is drawn from the first change of the second";
    EXPECT_FALSE(form->img2->HasPicture()) << "minute 0 equals the initial last minute";
    tickAt(10, 0, 59);
    EXPECT_FALSE(form->img2->HasPicture());
    tickAt(10, 1, 0);
    ASSERT_TRUE(form->img2->HasPicture());
    const QImage readout = form->img2->Bitmap();
    EXPECT_EQ(readout.size(), QSize(104, 42));
    int green = 0;
    for (int y = 0; y < readout.height(); ++y)
        for (int x = 0; x < readout.width(); ++x) {
            const QRgb p = readout.pixel(x, y);
            ASSERT_TRUE(p == qRgb(0, 255, 0) || p == kBlack) << "only green on black, no antialiasing";
            green += p == qRgb(0, 255, 0);
        }
    EXPECT_GT(green, 100);
}

TEST_F(ClockTest, EveryReadoutEndsInsideItsImage)
{
    // The readout is drawn in the shipped face whatever fonts the machine has
    // (the suite runs once more with no fonts installed at all).
    tickAt(23, 59, 30);
    const QFont &face = form->img2->Canvas().Font.ToQFont();
    EXPECT_EQ(QFontInfo(face).family(), QStringLiteral("Liberation Sans"));
    EXPECT_TRUE(QFontInfo(face).bold());
    EXPECT_LE(form->img2->Canvas().TextHeight("23:59"), 40) << "40 pixels is the whole cell";

    // All 1,440 readouts, each drawn by a change of the minute: text from
    // x = 2, ending at least 2 pixels short of the 104-pixel image's edge.
    int widest = 0;
    QByteArray widestText;
    QImage previous;
    for (int h = 0; h < 24; ++h) {
        for (int m = 0; m < 60; ++m) {
            clock.set(h, m, 30);
            form->updateclock();
            const QByteArray text = ReadoutText(h, m);
            const QImage readout = form->img2->Bitmap();
            ASSERT_NE(readout, previous) << text.constData() << " was drawn";
            previous = readout;
            const int width = form->img2->Canvas().TextWidth(text);
            if (width > widest) {
                widest = width;
                widestText = text;
            }
            const auto [first, last] = GreenColumns(readout);
            EXPECT_GE(first, 2) << text.constData();
            EXPECT_LE(last, 101) << text.constData();
            EXPECT_LE(2 + width, 102) << text.constData();
        }
    }
    RecordProperty("widest_readout", (widestText + " " + QByteArray::number(widest) + " px").constData());
    EXPECT_GT(widest, 60) << "a readout of five characters at 40 pixels";
}

TEST_F(ClockTest, NumeralsUseTheShippedFace)
{
    tickAt(10, 20, 5);
    const QFont &face = form->img1->Canvas().Font.ToQFont();
    EXPECT_EQ(QFontInfo(face).family(), QStringLiteral("Liberation Sans"));
    EXPECT_FALSE(QFontInfo(face).bold());
    EXPECT_EQ(DefaultFontFamily(), QStringLiteral("Liberation Sans"));
}

TEST_F(ClockTest, OneReadingOfTheClockServesTheWholeRedraw)
{
    tickAt(10, 20, 30);
    const QImage tenTwenty = form->img2->Bitmap();

    // A clock that stands at 10:20:59.999 for its first reading and at
    // 10:21:00 for every later one, as when the minute turns mid-redraw.
    const QDateTime before(QDate(2026, 12, 15), QTime(10, 20, 59, 999));
    int reads = 0;
    SetClockSource([&] { return reads++ == 0 ? before : before.addMSecs(1); });
    form->updateclock();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(form->img2->Bitmap(), tenTwenty);
    {
        FixedClock stopped;
        stopped.set(10, 20, 59);
        auto fresh = BuildMainWindow();
        fresh->updateclock();
        EXPECT_EQ(dial(), fresh->img1->Bitmap()) << "hands from the same reading";
    }

    // The next redraw finds the new minute and shows it: the minute recorded
    // is the minute drawn.
    SetClockSource([&] { return before.addMSecs(1); });
    form->updateclock();
    auto fresh = BuildMainWindow();
    fresh->updateclock(); // at 10:21:00 too
    EXPECT_EQ(form->img2->Bitmap(), fresh->img2->Bitmap()) << "10:21 on show";
}

// A time zone moved by whole hours, or a clock set on or back an hour, keeps
// the minute; the readout follows the dial at the next redraw.
struct HourCase
{
    const char *what;
    int from, to;
};

class HourChange : public ClockTest, public ::testing::WithParamInterface<HourCase>
{};

TEST_P(HourChange, AloneRedrawsTheReadout)
{
    const HourCase &c = GetParam();
    tickAt(c.from, 20, 30);
    tickAt(c.to, 20, 31);
    const QImage readout = form->img2->Bitmap();
    const QImage face = dial();
    auto fresh = BuildMainWindow();
    clock.set(c.to, 20, 31);
    fresh->updateclock();
    EXPECT_EQ(readout, fresh->img2->Bitmap());
    EXPECT_EQ(face, fresh->img1->Bitmap()) << "no trace of the old hour hand";
}

INSTANTIATE_TEST_SUITE_P(Hours, HourChange,
                         ::testing::Values(HourCase{"an hour on", 10, 11}, HourCase{"an hour back", 10, 9},
                                           HourCase{"over midnight", 23, 0}, HourCase{"many hours on", 0, 17}),
                         RowName());

// Through a minute and into the next, every redraw leaves the dial as a
// fresh window draws it at that time: no trace of the hands painted out, no
// cut into the hands drawn anew where the old ones lay.
TEST_F(ClockTest, EveryRedrawEqualsAFreshDial)
{
    for (int s = 1; s < 63; ++s) {
        tickAt(10, 20 + s / 60, s % 60);
        auto fresh = BuildMainWindow();
        fresh->updateclock();
        ASSERT_EQ(dial(), fresh->img1->Bitmap()) << "second " << s;
    }
}

TEST_F(ClockTest, ReadoutIsRedrawnOnlyOnAMinuteChange)
{
    tickAt(9, 5, 10);
    const QImage nineOhFive = form->img2->Bitmap();
    TCanvas &canvas = form->img2->Canvas();
    canvas.Brush.Color = RGBToColor(255, 0, 0);
    canvas.FillRect({100, 40, 104, 42});
    tickAt(9, 5, 11);
    EXPECT_EQ(form->img2->Bitmap().pixel(101, 41), qRgb(255, 0, 0)) << "same minute: left alone";
    tickAt(9, 6, 0);
    EXPECT_EQ(form->img2->Bitmap().pixel(101, 41), kBlack);
    EXPECT_NE(form->img2->Bitmap(), nineOhFive) << " 9:06 differs from  9:05";
}

TEST_F(ClockTest, SecondZeroAtStartDrawsNothingUntilSecondOne)
{
    tickAt(10, 20, 0);
    EXPECT_FALSE(form->img1->HasPicture());
    tickAt(10, 20, 1);
    EXPECT_TRUE(form->img1->HasPicture());
}

TEST_F(ClockTest, IdleExitAtTheSixtiethChangeOfTheSecond)
{
    clock.set(10, 20, 30);
    for (int change = 1; change <= 60; ++change) {
        clock.advanceSeconds(1);
        // Four events per second; only the first sees the change.
        EXPECT_FALSE(Application.Terminated()) << "before change " << change;
        for (int i = 0; i < 4; ++i)
            form->Timer1Timer(form->Timer1);
        EXPECT_EQ(Application.Terminated(), change == 60) << "after change " << change;
    }
}

TEST_F(ClockTest, AShownPageHoldsTheCountdown)
{
    clock.set(10, 20, 30);
    for (int i = 0; i < 10; ++i) {
        clock.advanceSeconds(1);
        form->Timer1Timer(form->Timer1);
    }
    form->HTPanel->show();
    for (int i = 0; i < 100; ++i) {
        clock.advanceSeconds(1);
        form->Timer1Timer(form->Timer1);
    }
    EXPECT_FALSE(Application.Terminated());
    // Every second with the page on show started the count again: a whole
    // minute without it ends the program.
    form->HTPanel->hide();
    for (int change = 1; change <= 60; ++change) {
        EXPECT_FALSE(Application.Terminated()) << "before change " << change;
        clock.advanceSeconds(1);
        form->Timer1Timer(form->Timer1);
    }
    EXPECT_TRUE(Application.Terminated());
}

TEST_F(ClockTest, AClockSetBackCountsAsAChange)
{
    tickAt(10, 20, 30);
    tickAt(10, 20, 29);
    auto fresh = BuildMainWindow();
    clock.set(10, 20, 29);
    fresh->updateclock();
    EXPECT_EQ(dial(), fresh->img1->Bitmap()) << "redrawn for the earlier second";
    // Both changes counted: 58 more end the minute.
    for (int change = 3; change <= 60; ++change) {
        EXPECT_FALSE(Application.Terminated()) << "before change " << change;
        clock.advanceSeconds(1);
        form->Timer1Timer(form->Timer1);
    }
    EXPECT_TRUE(Application.Terminated());
}

TEST_F(ClockTest, HighDensityScreensGetBitmapsAtTheirPixelRatio)
{
    // Run with QT_SCALE_FACTOR=2 as well: the same logical 200 x 200 dial,
    // drawn with twice the pixels each way.
    tickAt(10, 20, 5);
    const QImage image = dial();
    const qreal ratio = form->img1->devicePixelRatioF();
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2")) {
        ASSERT_EQ(ratio, 2.0);
    }
    EXPECT_EQ(image.devicePixelRatio(), ratio);
    EXPECT_EQ(image.size(), QSize(200, 200) * ratio);
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(200, 200));
    EXPECT_EQ(image.pixel(int(30 * ratio), int(30 * ratio)), kFace);
    EXPECT_EQ(image.pixel(int(99 * ratio), int(2 * ratio)), kBlack) << "12 o'clock tick";
}

TEST_F(ClockTest, ClosingTheMainWindowEndsTheProgram)
{
    Application.CreateForm(Form1);
    ASSERT_NE(Form1, nullptr);
    EXPECT_FALSE(Application.Terminated());
    Form1->show();
    Form1->close();
    EXPECT_TRUE(Application.Terminated());
    delete Form1;
    Form1 = nullptr;
}

TEST_F(ClockTest, RealTimerDrivesTheTick)
{
    auto running = BuildMainWindow(true);
    QSignalSpy ticks(running->Timer1, &TIdleTimer::OnTimer);
    clock.set(10, 20, 30);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 2; }, 5000));
    EXPECT_TRUE(running->img1->HasPicture());
}

} // namespace
