/*
 * Draws a 48-pixel clock face with cut corners and packs an image into the bytes of a one-image
 * icon file. The two steps meet in the alpha channel: pixels cleared while drawing become both
 * zero alpha and set mask bits in the file. The sizes and the offset are written before the data
 * they describe, so they must match exactly what the later loops append.
 */
#include "tools/icon.h"

#include <QPainter>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace {

constexpr int kSize = 48;
// How many pixels of each row, counted from the corner, are cut away.
constexpr int kCornerCut[] = {7, 5, 4, 3, 2, 2, 1};

void put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

QImage DrawClockIcon()
{
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(QColor(250, 246, 232));
    {
        // The inner scope ends the painter before the corner pixels are set directly.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 24, 24));
        p.drawRect(0, 0, kSize, 4);
        p.drawRect(0, kSize - 4, kSize, 4);
        p.drawRect(0, 0, 4, kSize);
        p.drawRect(kSize - 4, 0, 4, kSize);

        const double c = (kSize - 1) / 2.0;
        p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap));
        for (int i = 0; i < 12; ++i) {
            // Angle 0 points to three o'clock and y grows downwards, so i runs clockwise; every
            // third mark is the longer one.
            const double a = i * 30 * std::numbers::pi / 180;
            const double inner = (i % 3 == 0) ? 14 : 16;
            p.drawLine(QPointF(c + inner * std::cos(a), c + inner * std::sin(a)),
                       QPointF(c + 18 * std::cos(a), c + 18 * std::sin(a)));
        }
        // Ten past ten.
        const auto hand = [&](double degrees, double length, int width) {
            const double a = (degrees - 90) * std::numbers::pi / 180;
            p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(c, c), QPointF(c + length * std::cos(a), c + length * std::sin(a)));
        };
        // Degrees count clockwise from twelve: 305 is ten hours at 30 each plus 5 for ten minutes,
        // and 60 is ten minutes at 6 each.
        hand(305, 9, 3);
        hand(60, 13, 2);
    }
    for (int row = 0; row < int(std::size(kCornerCut)); ++row) {
        for (int x = 0; x < kCornerCut[row]; ++x) {
            // Each cut pixel is mirrored into all four corners.
            for (const int y : {row, kSize - 1 - row}) {
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
                image.setPixel(kSize - 1 - x, y, qRgba(0, 0, 0, 0));
            }
        }
    }
    return image;
}

QByteArray IconFile(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    // Mask rows hold one bit per pixel, padded to 4 bytes: a width of 48 needs 6 bytes and takes
    // 8.
    const int maskStride = ((w + 31) / 32) * 4;
    const quint32 imageBytes = 40 + quint32(w * h * 4) + quint32(maskStride * h);

    QByteArray out;
    // Directory: reserved, type 1 (icon), one image.
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    // Entry: width, height, colours, reserved, planes, bits, size, offset.
    out.append(char(w >= 256 ? 0 : w));
    out.append(char(h >= 256 ? 0 : h));
    out.append(char(0));
    out.append(char(0));
    put16(out, 1);
    put16(out, 32);
    put32(out, imageBytes);
    // The pixel data starts after the 6-byte directory and the 16-byte entry.
    put32(out, 22);
    // Bitmap header: the height counts colour and mask rows together.
    put32(out, 40);
    put32(out, quint32(w));
    put32(out, quint32(h * 2));
    put16(out, 1);
    put16(out, 32);
    for (int i = 0; i < 6; ++i)
        put32(out, 0);
    // Rows go bottom-up, here and in the mask.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const QRgb p = image.pixel(x, y);
            // Partly transparent pixels become opaque, in step with the mask, which marks only
            // zero alpha.
            const int alpha = qAlpha(p) == 0 ? 0 : 255;
            out.append(char(qBlue(p)));
            out.append(char(qGreen(p)));
            out.append(char(qRed(p)));
            out.append(char(alpha));
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < w; ++x) {
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
            if (qAlpha(image.pixel(x, y)) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
        out += row;
    }
    return out;
}
