#pragma once

#include "Component.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpSocket;

// One TCP connection of a TLTCPComponent.
class TLSocket : public QObject
{
    Q_OBJECT
public:
    explicit TLSocket(QObject *parent = nullptr);
    ~TLSocket() override;

    // Reads what has arrived, at most 65,536 bytes; returns the length read,
    // 0 when nothing was there.
    int GetMessage(QByteArray &out);
    bool Connected() const;
    qint64 BytesAvailable() const;
    QTcpSocket *Socket() const { return m_socket; }

private:
    QTcpSocket *m_socket;
};

// A TCP client whose events arrive on the user-interface thread through the
// ordinary message processing, ProcessMessages() included. The host name is
// looked up in the background, so a slow resolver never freezes the window;
// a name that does not resolve is reported through OnError.
class TLTCPComponent : public QObject, public TComponentProperties
{
    Q_OBJECT
public:
    static constexpr int MaxMessage = 65536;

    explicit TLTCPComponent(QObject *parent = nullptr);
    ~TLTCPComponent() override;

    // Starts a connect and returns at once; closes an earlier connection
    // first. False only when no connect could be started.
    bool Connect(const QString &host, quint16 port);
    // The current socket; nullptr when there is none.
    TLSocket *Iterator() const { return m_socket; }
    // A client holds one socket: goes back to it and returns false.
    bool IterNext() { return false; }
    // Hands the text to the socket; returns the bytes it took, 0 while the
    // connection is not established.
    int SendMessage(const QByteArray &text, TLSocket *socket);
    // Closes the connection at once; data not yet delivered is dropped and no
    // event of it arrives any more.
    void Disconnect();

    TPropResult SetProperty(const QString &name, const TFormValue &value) override;

Q_SIGNALS:
    void OnConnect(TLSocket *aSocket);
    void OnReceive(TLSocket *aSocket);
    void OnError(const QString &msg, TLSocket *aSocket);
    void OnDisconnect(TLSocket *aSocket);

private:
    void deliver(TLSocket *socket);
    void scheduleDelivery(TLSocket *socket);

    TLSocket *m_socket = nullptr;
    bool m_deliveryQueued = false;
    bool m_reuseAddress = false;
};
