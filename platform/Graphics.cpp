#include "Graphics.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPolygon>

#include <cmath>

QColor ToQColor(TColor color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

void TFont::SetSize(int points)
{
    m_points = points;
    m_pixels = 0;
}

void TFont::SetHeight(int pixels)
{
    m_pixels = pixels;
    m_points = 0;
}

QFont TFont::ToQFont() const
{
    QFont font = QGuiApplication::font();
    font.setStyleStrategy(QFont::NoAntialias);
    font.setBold((m_style & fsBold) != 0);
    if (m_points > 0) {
        font.setPointSize(m_points);
    } else if (m_pixels < 0) {
        font.setPixelSize(-m_pixels);
    } else if (m_pixels > 0) {
        // Qt sizes fonts by their em; scale so the whole cell (ascent plus
        // descent) comes out at the asked height.
        font.setPixelSize(m_pixels);
        const int cell = QFontMetrics(font).height();
        if (cell > 0 && cell != m_pixels)
            font.setPixelSize(std::max(1, int(std::lround(double(m_pixels) * m_pixels / cell))));
    }
    return font;
}

namespace {
void preparePainter(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
}
} // namespace

void TCanvas::FillRect(const TRect &rect)
{
    QPainter painter(m_bitmap);
    painter.fillRect(QRect(QPoint(rect.Left, rect.Top), QPoint(rect.Right - 1, rect.Bottom - 1)),
                     ToQColor(Brush.Color));
}

void TCanvas::MoveTo(int x, int y)
{
    m_penPos = {x, y};
}

void TCanvas::LineTo(int x, int y)
{
    Line(m_penPos, {x, y});
}

void TCanvas::Line(const TPoint &from, const TPoint &to)
{
    QPainter painter(m_bitmap);
    preparePainter(painter);
    painter.setPen(QPen(ToQColor(Pen.Color), Pen.Width));
    if (Pen.Width <= 1) {
        // A line paints every pixel from its start up to, not including, its
        // end, so lines that meet end to start do not overlap and the second
        // hand's tip stops short of the tick that begins there.
        const QVector<QPoint> points = LinePixels(from, to);
        painter.drawPoints(points.constData(), int(points.size()));
    } else {
        painter.drawLine(from.X, from.Y, to.X, to.Y);
    }
    m_penPos = to;
}

QVector<QPoint> LinePixels(const TPoint &from, const TPoint &to)
{
    QVector<QPoint> points;
    int x = from.X;
    int y = from.Y;
    const int dx = std::abs(to.X - from.X);
    const int dy = -std::abs(to.Y - from.Y);
    const int sx = from.X < to.X ? 1 : -1;
    const int sy = from.Y < to.Y ? 1 : -1;
    int err = dx + dy;
    points.reserve(std::max(dx, -dy));
    while (x != to.X || y != to.Y) {
        points << QPoint(x, y);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return points;
}

void TCanvas::Polygon(const std::vector<TPoint> &points)
{
    QPolygon polygon;
    polygon.reserve(qsizetype(points.size()));
    for (const auto &p : points)
        polygon << QPoint(p.X, p.Y);
    QPainter painter(m_bitmap);
    preparePainter(painter);
    painter.setPen(QPen(ToQColor(Pen.Color), Pen.Width));
    painter.setBrush(ToQColor(Brush.Color));
    painter.drawPolygon(polygon);
}

int TCanvas::TextWidth(const QByteArray &text) const
{
    return QFontMetrics(Font.ToQFont(), m_bitmap).horizontalAdvance(QString::fromLatin1(text));
}

int TCanvas::TextHeight(const QByteArray &) const
{
    return QFontMetrics(Font.ToQFont(), m_bitmap).height();
}

void TCanvas::TextOut(int x, int y, const QByteArray &text)
{
    const QFont font = Font.ToQFont();
    const QFontMetrics metrics(font, m_bitmap);
    const QString s = QString::fromLatin1(text);
    QPainter painter(m_bitmap);
    preparePainter(painter);
    painter.fillRect(QRect(x, y, metrics.horizontalAdvance(s), metrics.height()), ToQColor(Brush.Color));
    painter.setFont(font);
    painter.setPen(ToQColor(Font.Color));
    painter.drawText(QPoint(x, y + metrics.ascent()), s);
}
