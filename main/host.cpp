#include "main/main.h"

#ifndef ORVELLIN_HOST
#error "ORVELLIN_HOST names the web server; the build sets it"
#endif

namespace {
QByteArray &chosenHost()
{
    static QByteArray host = QByteArrayLiteral(ORVELLIN_HOST);
    return host;
}
} // namespace

QByteArray ServerHostName()
{
    return chosenHost();
}

void SetServerHostName(const QByteArray &host)
{
    chosenHost() = host;
}
