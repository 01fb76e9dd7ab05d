#include "main.h"

#ifndef ORVELLIN_HOST
#error "ORVELLIN_HOST names the web server; the build sets it"
#endif

QByteArray ServerHostName()
{
    return QByteArrayLiteral(ORVELLIN_HOST);
}
