#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QVector>

#include <cstdint>
#include <vector>

// 0x00BBGGRR: red in the lowest byte, blue in the third, top byte 0.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor RGBToColor(int r, int g, int b)
{
    return TColor(r & 0xFF) | (TColor(g & 0xFF) << 8) | (TColor(b & 0xFF) << 16);
}

struct TPoint
{
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const TPoint &, const TPoint &) = default;
};

struct TRect
{
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

class TPen
{
public:
    TColor Color = clBlack;
    int Width = 1;
};

class TBrush
{
public:
    TColor Color = clWhite;
};

enum TFontStyle : unsigned { fsBold = 1u << 0 };
using TFontStyles = unsigned;

// A font is sized either in points (Size) or in pixels (Height); the last one
// set counts. A positive Height is the height of the character cell, a
// negative one the height of the characters alone.
class TFont
{
public:
    TColor Color = clBlack;
    void SetSize(int points);
    void SetHeight(int pixels);
    void SetStyle(TFontStyles style) { m_style = style; }
    TFontStyles Style() const { return m_style; }
    QFont ToQFont() const;

private:
    int m_points = 0;
    int m_pixels = 0;
    TFontStyles m_style = 0;
};

QColor ToQColor(TColor color);

// The pixels a one-pixel line paints: from `from` up to, not including, `to`.
QVector<QPoint> LinePixels(const TPoint &from, const TPoint &to);

// Draws into a bitmap that outlives every call, so what one call drew is still
// there for the next. Nothing is antialiased, so painting a shape again in the
// background colour removes every pixel it set.
class TCanvas
{
public:
    TPen Pen;
    TBrush Brush;
    TFont Font;

    explicit TCanvas(QImage *bitmap) : m_bitmap(bitmap) {}

    // Right and Bottom are exclusive.
    void FillRect(const TRect &rect);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Line(const TPoint &from, const TPoint &to);
    void Polygon(const std::vector<TPoint> &points);
    int TextWidth(const QByteArray &text) const;
    int TextHeight(const QByteArray &text) const;
    // Fills the text's cell in the brush colour, then draws the text in the
    // font colour with its top left corner at (x, y).
    void TextOut(int x, int y, const QByteArray &text);

private:
    QImage *m_bitmap;
    TPoint m_penPos;
};
