#pragma once

#include <QByteArray>
#include <QString>

// The character set an HTML page declares in a <meta> tag near its start
// (lower case), or empty when it declares none.
QByteArray DeclaredCharset(QByteArrayView html);

// Turns the bytes of an HTML page into text: in the character set the page
// declares when it is one we know; otherwise UTF-8 when the bytes are valid
// UTF-8, else Windows-1252.
QString DecodeHtml(QByteArrayView html);

QString DecodeWindows1252(QByteArrayView bytes);
