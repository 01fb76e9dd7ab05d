#pragma once

#include <QByteArrayView>

// Files of resources/ compiled into the program.
QByteArrayView MainFormDefinition();
QByteArrayView ApplicationIcon();
// Liberation Sans, regular and bold: the canvas's face.
QByteArrayView SansRegularFace();
QByteArrayView SansBoldFace();
