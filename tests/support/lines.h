#pragma once

#include "platform/base/Strings.h"

#include <QByteArrayList>

// The lines of a string list, such as a memo's.
inline QByteArrayList LinesOf(const TStrings &strings)
{
    QByteArrayList lines;
    for (int i = 0; i < strings.Count(); ++i)
        lines << strings[i];
    return lines;
}
