/*
 * Holds the host and port in function-local statics, which are built on first use, so even a
 * caller running during static initialisation finds the defaults in place.
 */
#include "main/host.h"

#ifndef ORVELLIN_HOST
#error "ORVELLIN_HOST names the web server; the build sets it"
#endif

namespace {
QByteArray &chosenHost()
{
    static QByteArray host = QByteArrayLiteral(ORVELLIN_HOST);
    return host;
}

quint16 &chosenPort()
{
    static quint16 port = 80;
    return port;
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

quint16 ServerPort()
{
    return chosenPort();
}

void SetServerPort(quint16 port)
{
    chosenPort() = port;
}
