#pragma once

#include "platform/base/Types.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QVector>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QPainter;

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

// The face text is drawn in unless a control asks for another: Liberation
// Sans, compiled into the program and registered with the application's font
// database the first time it is asked for (start-up asks), so the clock looks
// the same whatever fonts the machine has. Empty before the application
// exists.
QString DefaultFontFamily();

// A font is sized either in points (Size) or in pixels (Height); the last one
// set counts. A positive Height is the height of the character cell, a
// negative one the height of the characters alone.
class TFont
{
public:
    TColor Color = clBlack;
    void SetSize(int points);
    void SetHeight(int pixels);
    void SetStyle(TFontStyles style);
    TFontStyles Style() const { return m_style; }
    // Built once per change of size or style: a clock sets the same font on
    // every redraw.
    const QFont &ToQFont() const;
    // Counts the builds: a canvas keeps what it made for one build.
    int Generation() const { return m_generation; }

private:
    int m_points = 0;
    int m_pixels = 0;
    TFontStyles m_style = 0;
    mutable QFont m_font;
    mutable bool m_built = false;
    mutable int m_generation = 0;
};

QColor ToQColor(TColor color);

// Draws into a bitmap that outlives every call, so what one call drew is still
// there for the next. Nothing is antialiased, so painting a shape again in the
// background colour removes every pixel it set.
class TCanvas
{
public:
    TPen Pen;
    TBrush Brush;
    TFont Font;

    explicit TCanvas(QImage *bitmap);
    ~TCanvas();
    TCanvas(const TCanvas &) = delete;
    TCanvas &operator=(const TCanvas &) = delete;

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

    // The area drawn on since the last call, which only then needs showing.
    QRect TakeChanged() { return std::exchange(m_dirty, QRect()); }

private:
    friend class TCanvasDrawing;
    struct TTextCache;

    template <class Draw> void paint(Draw draw);
    TTextCache &textCache() const;
    int textWidth(TTextCache &cache, const QByteArray &text) const;

    QImage *m_bitmap;
    TPoint m_penPos;
    QRect m_dirty;
    int m_drawings = 0;                  // TCanvasDrawing objects open
    std::unique_ptr<QPainter> m_painter; // made on first need while one is open
    mutable std::unique_ptr<TTextCache> m_text;
};

// Holds a canvas open for a series of calls: a painter is made for the first
// call and kept until the last TCanvasDrawing closes, instead of one painter
// per call. The bitmap must not
// be copied or shown while it is open.
class TCanvasDrawing
{
public:
    explicit TCanvasDrawing(TCanvas &canvas);
    ~TCanvasDrawing();
    TCanvasDrawing(const TCanvasDrawing &) = delete;
    TCanvasDrawing &operator=(const TCanvasDrawing &) = delete;

private:
    TCanvas &m_canvas;
};
