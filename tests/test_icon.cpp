// The committed application icon, field by field, and its generator.
#include "tools/icon.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Yields an empty array when the file can't be opened, so the size assertion stops the layout test
// before any offset is read.
QByteArray committedIcon()
{
    QFile file(QStringLiteral(ORVELLIN_SOURCE_DIR "/resources/orvellin.ico"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

quint16 u16(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 u32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
// Plain char may be signed; the cast makes an alpha byte of 0xFF compare as 255 rather than -1.
quint8 u8(const QByteArray &b, int at)
{
    return quint8(b[at]);
}

TEST(Icon, CommittedFileHasTheIconLayout)
{
    const QByteArray ico = committedIcon();
    // 6 directory + 16 entry + 40 header + 9216 colour + 384 mask bytes. The readers below do no
    // bounds checks of their own, so this must be fatal.
    ASSERT_EQ(ico.size(), 9662);

    // Directory.
    EXPECT_EQ(u16(ico, 0), 0);
    EXPECT_EQ(u16(ico, 2), 1);
    EXPECT_EQ(u16(ico, 4), 1);
    // Entry.
    EXPECT_EQ(u8(ico, 6), 48);
    EXPECT_EQ(u8(ico, 7), 48);
    EXPECT_EQ(u8(ico, 8), 0);
    EXPECT_EQ(u8(ico, 9), 0);
    EXPECT_EQ(u16(ico, 10), 1);
    EXPECT_EQ(u16(ico, 12), 32);
    EXPECT_EQ(u32(ico, 14), 9640u);
    EXPECT_EQ(u32(ico, 18), 22u);
    // Bitmap header.
    EXPECT_EQ(u32(ico, 22), 40u);
    EXPECT_EQ(u32(ico, 26), 48u);
    // Twice the 48 pixel height, because the colour rows and the mask rows are counted together.
    EXPECT_EQ(u32(ico, 30), 96u);
    EXPECT_EQ(u16(ico, 34), 1);
    EXPECT_EQ(u16(ico, 36), 32);
    for (int field = 38; field < 62; field += 4)
        EXPECT_EQ(u32(ico, field), 0u) << "header field at " << field;

    // Alpha is 0 or 255, and the mask bit is set exactly where alpha is 0.
    const int colours = 62;
    const int mask = colours + 48 * 48 * 4;
    int transparent = 0;
    for (int row = 0; row < 48; ++row) {
        for (int x = 0; x < 48; ++x) {
            const quint8 alpha = u8(ico, colours + (row * 48 + x) * 4 + 3);
            ASSERT_TRUE(alpha == 0 || alpha == 255) << row << "," << x;
            // Mask rows take 8 bytes: 48 bits fill 6, padded to a multiple of 4. The leftmost
            // pixel is the high bit, so x = 10 tests 0x20 in byte 1.
            const bool bit = (u8(ico, mask + row * 8 + x / 8) & (0x80 >> (x % 8))) != 0;
            EXPECT_EQ(bit, alpha == 0) << row << "," << x;
            transparent += alpha == 0;
        }
        // Padding bits beyond the 48 pixels stay clear.
        EXPECT_EQ(u8(ico, mask + row * 8 + 6), 0);
        EXPECT_EQ(u8(ico, mask + row * 8 + 7), 0);
    }
    EXPECT_EQ(transparent, 96);
}

TEST(Icon, GeneratorMakesTheCommittedFile)
{
    // Byte for byte, so a change to the drawing or the writer needs the committed icon regenerated
    // too.
    EXPECT_EQ(IconFile(DrawClockIcon()), committedIcon());
}

TEST(Icon, PictureIsAClockInARedFrame)
{
    const QImage image = DrawClockIcon();
    const QRgb frame = image.pixel(24, 1);
    EXPECT_GT(qRed(frame), 150);
    EXPECT_LT(qGreen(frame), 80);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(47, 47)), 0);
    // Something black (a hand or a mark) inside the frame.
    bool black = false;
    // qRgb sets alpha to 255, so a transparent pixel can't pass for black.
    for (int y = 5; y < 43; ++y)
        for (int x = 5; x < 43; ++x)
            black = black || image.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_TRUE(black);
}

} // namespace
