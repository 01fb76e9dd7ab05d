#include "main/main.h"

#include "platform/base/Clock.h"
#include "clock/dial.h"

namespace {

constexpr TColor kSecondHandColor = RGBToColor(128, 128, 128);
constexpr TColor kHourHandColor = RGBToColor(223, 238, 232);
constexpr TColor kMinuteHandColor = RGBToColor(47, 56, 62);
constexpr TColor kNumeralColor = RGBToColor(29, 105, 139);
constexpr TColor kReadoutColor = RGBToColor(0, 255, 0);

// Paints the hand last drawn over in the face colour.
void eraseHand(TCanvas &canvas, const std::vector<TPoint> &stored, TColor face)
{
    if (stored[0].X != 0) {
        canvas.Brush.Color = face;
        canvas.Pen.Color = face;
        canvas.Polygon(stored);
    }
}

// Draws the hand anew and remembers where.
void drawHand(TCanvas &canvas, std::vector<TPoint> &stored, const std::array<TPoint, 4> &fresh, TColor color)
{
    canvas.Brush.Color = color;
    canvas.Pen.Color = color;
    std::copy(fresh.begin(), fresh.end(), stored.begin());
    canvas.Polygon(stored);
}

// The numerals go on top, their opaque cells covering any hand beneath.
void drawNumerals(TCanvas &canvas, TColor face)
{
    canvas.Brush.Color = face;
    canvas.Font.Color = kNumeralColor;
    canvas.Font.SetSize(12);
    static const QByteArray numerals[] = {"12", "3", "6", "9"};
    for (int i = 0; i < 4; ++i) {
        const TPoint at = NumeralPosition(i, canvas.TextWidth(numerals[i]), canvas.TextHeight(numerals[i]));
        canvas.TextOut(at.X, at.Y, numerals[i]);
    }
}

} // namespace

void TForm1::updateclock()
{
    // One reading serves the whole redraw. Reading again for the face and the
    // readout would, when the minute turns in between, draw the old minute and
    // record the new one, leaving the readout a minute behind for a minute.
    const TDateTime t = Now();
    const int h = HourOf(t);
    const int m = MinuteOf(t);
    const int s = SecondOf(t);

    TCanvas &canvas = img1->Canvas();
    {
        const TCanvasDrawing drawing(canvas);
        // The face is repainted once a minute, and whenever no hands are on
        // record.
        if (FHourHand[0].X == 0 || m != FLastMinute)
            drawface(canvas);
        drawhands(canvas, HandAnglesAt(h, m, s));
        drawNumerals(canvas, FFaceColor);
    }

    // The readout waits for the first minute change after start-up, as it is
    // drawn only when the minute differs from the one last drawn. Once it
    // shows, a change of the hour alone (a time zone moved by whole hours, a
    // clock set an hour on) redraws it too, instead of leaving it an hour
    // out beside the dial until the minute turns.
    if (m == FLastMinute && (!img2->HasPicture() || h == FLastHour))
        return;
    drawreadout(h, m);
}

void TForm1::drawface(TCanvas &canvas)
{
    // A bare face has no hands to paint out.
    FHourHand[0] = {0, 0};
    FMinuteHand[0] = {0, 0};
    FSecondTip = {0, 0};
    canvas.Brush.Color = FFaceColor;
    canvas.FillRect({0, 0, 200, 200});
    canvas.Pen.Color = clBlack;
    canvas.Pen.Width = 1;
    for (int i = 1; i <= 12; ++i) {
        const double a = 30 * i - 90;
        canvas.Line(DialPoint(100, a), DialPoint(95, a));
    }
}

void TForm1::drawhands(TCanvas &canvas, const THandAngles &angles)
{
    const TPoint tip = DialPoint(95, angles.second);
    // Every hand last drawn goes before any is drawn anew: painting one out
    // after drawing another would cut into the new one where they cross (at
    // the hub, always).
    canvas.Pen.Width = 1;
    if (FSecondTip.X != 0) {
        canvas.Pen.Color = FFaceColor;
        canvas.MoveTo(100, 100);
        canvas.LineTo(FSecondTip.X, FSecondTip.Y);
    }
    eraseHand(canvas, FHourHand, FFaceColor);
    eraseHand(canvas, FMinuteHand, FFaceColor);

    canvas.Pen.Width = 1;
    canvas.Pen.Color = kSecondHandColor;
    canvas.MoveTo(100, 100);
    FSecondTip = tip;
    canvas.LineTo(tip.X, tip.Y);
    drawHand(canvas, FHourHand, HandPolygon(angles.hour, 60, 65, 4), kHourHandColor);
    drawHand(canvas, FMinuteHand, HandPolygon(angles.minute, 85, 90, 2), kMinuteHandColor);
}

void TForm1::drawreadout(int h, int m)
{
    TCanvas &readout = img2->Canvas();
    readout.Brush.Color = clBlack;
    readout.FillRect({0, 0, 150, 50});
    readout.Font.Color = kReadoutColor;
    readout.Font.SetHeight(40);
    readout.Font.SetStyle(fsBold);
    const QByteArray text = ReadoutText(h, m);
    readout.TextOut(2, 0, text);
    FLastMinute = m;
    FLastHour = h;
    img1->setAccessibleName(QString::fromLatin1(text));
    img2->setAccessibleName(QString::fromLatin1(text));
}
