#include "platform/Graphics.h"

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

// Calls visit(x, y) for every pixel of the line from its start up to, not
// including, its end.
template <class Visit> void walkLine(const TPoint &from, const TPoint &to, Visit visit)
{
    int x = from.X;
    int y = from.Y;
    const int dx = std::abs(to.X - from.X);
    const int dy = -std::abs(to.Y - from.Y);
    const int sx = from.X < to.X ? 1 : -1;
    const int sy = from.Y < to.Y ? 1 : -1;
    int err = dx + dy;
    while (x != to.X || y != to.Y) {
        visit(x, y);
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
}

// The smallest whole number not below v, without a call into the maths
// library.
int ceilToInt(double v)
{
    const int t = int(v);
    return t + (double(t) < v ? 1 : 0);
}

// The bitmap's pixels, written one by one within its bounds.
struct TPixels
{
    explicit TPixels(QImage &image)
        : data(reinterpret_cast<QRgb *>(image.bits()))
        , stride(image.bytesPerLine() / 4)
        , width(image.width())
        , height(image.height())
    {}
    void set(int x, int y, QRgb color)
    {
        if (unsigned(x) < unsigned(width) && unsigned(y) < unsigned(height))
            data[y * stride + x] = color;
    }
    void span(int y, int x0, int x1, QRgb color)
    {
        if (unsigned(y) >= unsigned(height))
            return;
        x0 = std::max(x0, 0);
        x1 = std::min(x1, width - 1);
        if (x0 <= x1)
            std::fill(data + y * stride + x0, data + y * stride + x1 + 1, color);
    }
    QRgb *data;
    qsizetype stride;
    int width;
    int height;
};
} // namespace

// Laying out a text is the dear part of drawing it; the clock draws the same
// few texts in the same font every second.
struct TCanvas::TTextCache
{
    struct Text
    {
        int width = 0;
        QStaticText layout;
        int drawn = 0;
        // From the second time a text is drawn in the same colours: the
        // picture the painter makes of it (the cell in the brush colour, the
        // glyphs in the font colour, transparent around), the opaque part of
        // it, and where the cell starts in it.
        QImage picture;
        QRect opaque;
        int margin = 0;
        TColor brush = 0;
        TColor ink = 0;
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

bool TCanvas::pixelsWritable() const
{
    const QImage::Format format = m_bitmap->format();
    return m_bitmap->devicePixelRatio() == 1.0
           && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
               || format == QImage::Format_ARGB32_Premultiplied);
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

void TCanvas::Line(const TPoint &from, const TPoint &to)
{
    if (Pen.Width <= 1) {
        // A line paints every pixel from its start up to, not including, its
        // end, so lines that meet end to start do not overlap and the second
        // hand's tip stops short of the tick that begins there.
        if (pixelsWritable()) {
            TPixels pixels(*m_bitmap);
            const QRgb color = ToQColor(Pen.Color).rgb();
            walkLine(from, to, [&](int x, int y) { pixels.set(x, y, color); });
        } else {
            QVector<QPoint> points;
            walkLine(from, to, [&points](int x, int y) { points << QPoint(x, y); });
            paint([&](QPainter &painter) {
                painter.setPen(QPen(ToQColor(Pen.Color), 1));
                painter.drawPoints(points.constData(), int(points.size()));
            });
        }
    } else {
        paint([&](QPainter &painter) {
            painter.setPen(QPen(ToQColor(Pen.Color), Pen.Width));
            painter.drawLine(from.X, from.Y, to.X, to.Y);
        });
    }
    m_dirty |= QRect(QPoint(from.X, from.Y), QPoint(to.X, to.Y))
                   .normalized()
                   .adjusted(-Pen.Width, -Pen.Width, Pen.Width, Pen.Width);
    m_penPos = to;
}

void TCanvas::Polygon(const std::vector<TPoint> &points)
{
    QPolygon polygon;
    polygon.reserve(qsizetype(points.size()));
    for (const auto &p : points)
        polygon << QPoint(p.X, p.Y);
    if (Pen.Width <= 1 && pixelsWritable() && points.size() >= 2 && points.size() <= 16) {
        // Filled where a pixel's centre lies inside (even-odd), then outlined
        // with one-pixel lines through the corners.
        TPixels pixels(*m_bitmap);
        const QRgb fill = ToQColor(Brush.Color).rgb();
        // The edges that cross some pixel centre: from their first such row
        // on, x moves by the same step a row.
        struct Edge
        {
            int top;
            int bottom; // the rows whose centres the edge crosses
            double x;   // at the centre of row `top`
            double step;
        };
        std::vector<Edge> edges;
        edges.reserve(points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            TPoint a = points[i];
            TPoint b = points[(i + 1) % points.size()];
            if (a.Y == b.Y)
                continue;
            if (a.Y > b.Y)
                std::swap(a, b);
            // Centres y + 0.5 with a.Y <= y + 0.5 < b.Y.
            const int top = a.Y;
            const int bottom = b.Y - 1;
            const double step = double(b.X - a.X) / (b.Y - a.Y);
            edges.push_back({top, bottom, a.X + (top + 0.5 - a.Y) * step, step});
        }
        const QRect bounds = polygon.boundingRect();
        double crossings[16]; // at most one an edge
        for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
            int n = 0;
            for (Edge &e : edges) {
                if (y < e.top || y > e.bottom)
                    continue;
                // Sorted as they come: a polygon here has few edges.
                int at = n++;
                const double x = e.x + (y - e.top) * e.step;
                while (at > 0 && crossings[at - 1] > x) {
                    crossings[at] = crossings[at - 1];
                    --at;
                }
                crossings[at] = x;
            }
            for (int k = 0; k + 1 < n; k += 2)
                pixels.span(y, ceilToInt(crossings[k] - 0.5), ceilToInt(crossings[k + 1] - 0.5) - 1, fill);
        }
        const QRgb outline = ToQColor(Pen.Color).rgb();
        for (size_t i = 0; i < points.size(); ++i)
            walkLine(points[i], points[(i + 1) % points.size()], [&](int x, int y) { pixels.set(x, y, outline); });
    } else {
        paint([&](QPainter &painter) {
            painter.setPen(QPen(ToQColor(Pen.Color), Pen.Width));
            painter.setBrush(ToQColor(Brush.Color));
            painter.drawPolygon(polygon);
        });
    }
    m_dirty |= polygon.boundingRect().adjusted(-Pen.Width, -Pen.Width, Pen.Width, Pen.Width);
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
    TTextCache::Text &entry = *cache.texts.find(text);
    const QStaticText &layout = entry.layout;
    if (pixelsWritable() && entry.drawn++ > 0) {
        const int height = cache.height;
        if (entry.picture.isNull() || entry.brush != Brush.Color || entry.ink != Font.Color) {
            entry.margin = std::max(2, height / 2);
            QImage picture(width + 2 * entry.margin, height + 2 * entry.margin, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            preparePainter(painter);
            painter.fillRect(QRect(entry.margin, entry.margin, width, height), ToQColor(Brush.Color));
            painter.setFont(cache.font);
            painter.setPen(ToQColor(Font.Color));
            painter.drawStaticText(QPoint(entry.margin, entry.margin), layout);
            painter.end();
            QRect opaque;
            for (int py = 0; py < picture.height(); ++py) {
                const auto *row = reinterpret_cast<const QRgb *>(picture.constScanLine(py));
                for (int px = 0; px < picture.width(); ++px)
                    if (qAlpha(row[px]) == 255)
                        opaque |= QRect(px, py, 1, 1);
            }
            entry.picture = picture;
            entry.opaque = opaque;
            entry.brush = Brush.Color;
            entry.ink = Font.Color;
        }
        // Copied pixel by pixel where the painter would have drawn.
        const QRect target = entry.opaque.translated(x - entry.margin, y - entry.margin) & m_bitmap->rect();
        for (int ty = target.top(); ty <= target.bottom(); ++ty) {
            const auto *from = reinterpret_cast<const QRgb *>(entry.picture.constScanLine(ty - y + entry.margin));
            auto *to = reinterpret_cast<QRgb *>(m_bitmap->scanLine(ty));
            for (int tx = target.left(); tx <= target.right(); ++tx) {
                const QRgb pixel = from[tx - x + entry.margin];
                if (qAlpha(pixel) == 255)
                    to[tx] = pixel;
            }
        }
        m_dirty |= QRect(x, y, width, height) | target;
        return;
    }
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
