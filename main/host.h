#pragma once

// The web server: a host name or an address (an IPv6 address without
// brackets), and its port. The build sets the default host; the port is 80.
// The command line (or a test) may replace either before the window is
// created, which reads them once.

#include <QByteArray>

QByteArray ServerHostName();
void SetServerHostName(const QByteArray &host);
quint16 ServerPort();
void SetServerPort(quint16 port);
