#pragma once

#include <QByteArrayView>

// Files of resources/ compiled into the program.
QByteArrayView MainFormDefinition();
QByteArrayView ApplicationIcon();
