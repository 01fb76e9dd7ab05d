#pragma once

#include <QByteArray>

// A growable block of bytes with a position.
class TMemoryStream
{
public:
    enum TSeekOrigin { soBeginning, soCurrent, soEnd };

    void Write(QByteArrayView data);
    qint64 Seek(qint64 offset, TSeekOrigin origin);
    qint64 Position() const { return m_position; }
    qint64 Size() const { return m_data.size(); }
    // Everything from the position to the end; moves the position there.
    QByteArray ReadToEnd();

private:
    QByteArray m_data;
    qint64 m_position = 0;
};
