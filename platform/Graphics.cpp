#include "platform/Graphics.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPolygon>
#include <QStaticText>

#include <cmath>

#include "resources/embedded.h"

QString DefaultFontFamily()
{
    static QString family;
    if (family.isEmpty() && QGuiApplication::instance()) {
        // The data stays in the program's image; the font database only points
        // at it.
        for (const QByteArrayView face : {SansRegularFace(), SansBoldFace()}) {
            const int id = QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(face.data(), face.size()));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                family = families.first();
        }
        if (family.isEmpty())
            family = QGuiApplication::font().family();
    }
    return family;
}

QColor ToQColor(TColor color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

void TFont::SetSize(int points)
{
    m_built = m_built && m_points == points && m_pixels == 0;
    m_points = points;
    m_pixels = 0;
}

void TFont::SetHeight(int pixels)
{
    m_built = m_built && m_pixels == pixels && m_points == 0;
    m_pixels = pixels;
    m_points = 0;
}

void TFont::SetStyle(TFontStyles style)
{
    m_built = m_built && m_style == style;
    m_style = style;
}

const QFont &TFont::ToQFont() const
{
    if (m_built)
        return m_font;
    QFont &font = m_font;
    font = QFont(DefaultFontFamily());
    font.setStyleStrategy(QFont::NoAntialias);
    font.setBold((m_style & fsBold) != 0);
    if (m_points > 0) {
        font.setPointSize(m_points);
    } else if (m_pixels < 0) {
        font.setPixelSize(-m_pixels);
    } else if (m_pixels > 0) {
        // Qt sizes fonts by their em; scale so the whole cell (ascent plus
        // descent) comes out at the asked height, or just under it.
        font.setPixelSize(m_pixels);
        const int cell = QFontMetrics(font).height();
        if (cell > 0 && cell != m_pixels)
            font.setPixelSize(std::max(1, int(std::lround(double(m_pixels) * m_pixels / cell))));
        while (font.pixelSize() > 1 && QFontMetrics(font).height() > m_pixels)
            font.setPixelSize(font.pixelSize() - 1);
    }
    m_built = true;
    return font;
}

namespace {
void preparePainter(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
}
} // namespace

// Laying out a text is the dear part of drawing it; the clock draws the same
// few texts in the same font every second.
struct TCanvas::TTextCache
{
    struct Text
    {
        int width = 0;
        QStaticText layout;
    };
    explicit TTextCache(const QFont &f, QPaintDevice *device) : font(f), metrics(f, device) {}
    QFont font;
    QFontMetrics metrics;
    QHash<QByteArray, Text> texts;
};

TCanvas::TCanvas(QImage *bitmap) : m_bitmap(bitmap) {}

TCanvas::~TCanvas() = default;

template <class Draw> void TCanvas::paint(Draw draw)
{
    if (m_painter) {
        draw(*m_painter);
        return;
    }
    QPainter painter(m_bitmap);
    preparePainter(painter);
    draw(painter);
}

TCanvas::TTextCache &TCanvas::textCache() const
{
    const QFont &font = Font.ToQFont();
    if (!m_text || m_text->font != font)
        m_text = std::make_unique<TTextCache>(font, m_bitmap);
    return *m_text;
}

int TCanvas::textWidth(TTextCache &cache, const QByteArray &text) const
{
    auto found = cache.texts.find(text);
    if (found == cache.texts.end()) {
        if (cache.texts.size() >= 64)
            cache.texts.clear();
        const QString s = QString::fromLatin1(text);
        TTextCache::Text entry{cache.metrics.horizontalAdvance(s), QStaticText(s)};
        entry.layout.setTextFormat(Qt::PlainText);
        entry.layout.prepare(QTransform(), cache.font);
        found = cache.texts.insert(text, entry);
    }
    return found->width;
}

void TCanvas::FillRect(const TRect &rect)
{
    const QRect area(QPoint(rect.Left, rect.Top), QPoint(rect.Right - 1, rect.Bottom - 1));
    paint([&](QPainter &painter) { painter.fillRect(area, ToQColor(Brush.Color)); });
    m_dirty |= area;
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
    paint([&](QPainter &painter) {
        painter.setPen(QPen(ToQColor(Pen.Color), Pen.Width));
        if (Pen.Width <= 1) {
            // A line paints every pixel from its start up to, not including,
            // its end, so lines that meet end to start do not overlap and the
            // second hand's tip stops short of the tick that begins there.
            const QVector<QPoint> points = LinePixels(from, to);
            painter.drawPoints(points.constData(), int(points.size()));
        } else {
            painter.drawLine(from.X, from.Y, to.X, to.Y);
        }
    });
    m_dirty |= QRect(QPoint(from.X, from.Y), QPoint(to.X, to.Y))
                   .normalized()
                   .adjusted(-Pen.Width, -Pen.Width, Pen.Width, Pen.Width);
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
    paint([&](QPainter &painter) {
        painter.setPen(QPen(ToQColor(Pen.Color), Pen.Width));
        painter.setBrush(ToQColor(Brush.Color));
        painter.drawPolygon(polygon);
    });
    m_dirty |= polygon.boundingRect().adjusted(-Pen.Width, -Pen.Width, Pen.Width, Pen.Width);
}

int TCanvas::TextWidth(const QByteArray &text) const
{
    return textWidth(textCache(), text);
}

int TCanvas::TextHeight(const QByteArray &) const
{
    return textCache().metrics.height();
}

void TCanvas::TextOut(int x, int y, const QByteArray &text)
{
    TTextCache &cache = textCache();
    const int width = textWidth(cache, text);
    const QStaticText &layout = cache.texts.find(text)->layout;
    paint([&](QPainter &painter) {
        painter.fillRect(QRect(x, y, width, cache.metrics.height()), ToQColor(Brush.Color));
        painter.setFont(cache.font);
        painter.setPen(ToQColor(Font.Color));
        painter.drawStaticText(QPoint(x, y), layout);
    });
    m_dirty |= QRect(x, y, width, cache.metrics.height());
}

TCanvasDrawing::TCanvasDrawing(TCanvas &canvas) : m_canvas(canvas)
{
    if (m_canvas.m_painter)
        return; // already inside one
    m_painter = std::make_unique<QPainter>(m_canvas.m_bitmap);
    preparePainter(*m_painter);
    m_canvas.m_painter = m_painter.get();
}

TCanvasDrawing::~TCanvasDrawing()
{
    if (m_painter)
        m_canvas.m_painter = nullptr;
}
