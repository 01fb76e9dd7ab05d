#pragma once

#include <QByteArray>
#include <QImage>

// The application icon: a square clock face with black hands and hour marks
// inside a red frame, 48 x 48, with its four corners cut (96 transparent
// pixels). Every pixel is either fully opaque or fully transparent.
QImage DrawClockIcon();

// A Windows icon file holding the one 32-bit image: directory, entry, bitmap
// header, colour rows bottom-up (blue, green, red, alpha) and an AND mask
// whose bit is 1 exactly where alpha is 0. For a 48 x 48 image: 9,662 bytes.
QByteArray IconFile(const QImage &image);
