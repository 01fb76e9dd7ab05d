#pragma once

// GoogleTest shows Qt's strings as text, so rows compare QString and
// QStringList directly and a failure reads as the strings themselves.

#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
