#include "platform/controls/Graphics.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPolygon>
#include <QStaticText>

#include <algorithm>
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
    ++m_generation;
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
    explicit TTextCache(const QFont &f, QPaintDevice *device) : font(f), metrics(f, device), height(metrics.height()) {}
    QFont font;
    QFontMetrics metrics;
    int height;
    QHash<QByteArray, Text> texts;
    int generation = 0; // of the canvas font it was made for
};

TCanvas::TCanvas(QImage *bitmap) : m_bitmap(bitmap) {}

TCanvas::~TCanvas() = default;

template <class Draw> void TCanvas::paint(Draw draw)
{
    if (m_drawings > 0) {
        if (!m_painter) {
            m_painter = std::make_unique<QPainter>(m_bitmap);
            preparePainter(*m_painter);
        }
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
    // The font is built anew only when its size or style changed.
    if (!m_text || m_text->generation != Font.Generation()) {
        m_text = std::make_unique<TTextCache>(font, m_bitmap);
        m_text->generation = Font.Generation();
    }
    return *m_text;
}

int TCanvas::textWidth(TTextCache &cache, const QByteArray &text) const
{
    auto found = cache.texts.find(text);
    if (found == cache.texts.end()) {
        if (cache.texts.size() >= 64)
            cache.texts.clear();
        const QString s = QString::fromLatin1(text);
        TTextCache::Text entry;
        entry.width = cache.metrics.horizontalAdvance(s);
        entry.layout = QStaticText(s);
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

namespace {
// A pen of the canvas's width in the bitmap's own pixels: a one-pixel pen is
// one pixel wide at every density, as the window's look is drawn in them.
QPen penOf(const TPen &pen)
{
    QPen qpen(ToQColor(pen.Color), std::max(1, pen.Width));
    qpen.setCapStyle(Qt::FlatCap);
    qpen.setJoinStyle(Qt::MiterJoin);
    return qpen;
}

// The middle of the pixel at a point: a line through pixel middles covers
// the same pixels, one of them wide, at every density.
QPointF middleOf(const TPoint &p)
{
    return {p.X + 0.5, p.Y + 0.5};
}
} // namespace

void TCanvas::Line(const TPoint &from, const TPoint &to)
{
    paint([&](QPainter &painter) {
        painter.setPen(penOf(Pen));
        // From the start's pixel up to, not including, the end's: half a
        // pixel back along the line.
        QPointF a = middleOf(from);
        QPointF b = middleOf(to);
        const QPointF along = b - a;
        if (const qreal length = std::hypot(along.x(), along.y()); length > 0) {
            const QPointF half = along * (0.5 / length);
            a -= half;
            b -= half;
        }
        painter.drawLine(a, b);
    });
    m_dirty |= QRect(QPoint(from.X, from.Y), QPoint(to.X, to.Y))
                   .normalized()
                   .adjusted(-Pen.Width - 1, -Pen.Width - 1, Pen.Width + 1, Pen.Width + 1);
    m_penPos = to;
}

void TCanvas::Polygon(const std::vector<TPoint> &points)
{
    QPolygonF polygon;
    polygon.reserve(qsizetype(points.size()));
    for (const auto &p : points)
        polygon << middleOf(p);
    paint([&](QPainter &painter) {
        painter.setPen(penOf(Pen));
        painter.setBrush(ToQColor(Brush.Color));
        painter.drawPolygon(polygon);
    });
    m_dirty |=
        polygon.boundingRect().toAlignedRect().adjusted(-Pen.Width - 1, -Pen.Width - 1, Pen.Width + 1, Pen.Width + 1);
}

int TCanvas::TextWidth(const QByteArray &text) const
{
    return textWidth(textCache(), text);
}

int TCanvas::TextHeight(const QByteArray &) const
{
    return textCache().height;
}

void TCanvas::TextOut(int x, int y, const QByteArray &text)
{
    TTextCache &cache = textCache();
    const int width = textWidth(cache, text);
    const QStaticText &layout = cache.texts.find(text)->layout;
    paint([&](QPainter &painter) {
        painter.fillRect(QRect(x, y, width, cache.height), ToQColor(Brush.Color));
        painter.setFont(cache.font);
        painter.setPen(ToQColor(Font.Color));
        painter.drawStaticText(QPoint(x, y), layout);
    });
    m_dirty |= QRect(x, y, width, cache.height);
}

TCanvasDrawing::TCanvasDrawing(TCanvas &canvas) : m_canvas(canvas)
{
    ++m_canvas.m_drawings;
}

TCanvasDrawing::~TCanvasDrawing()
{
    if (--m_canvas.m_drawings == 0)
        m_canvas.m_painter.reset();
}
