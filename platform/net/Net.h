#pragma once

#include "platform/controls/Component.h"

#include <QByteArray>
#include <QAbstractSocket>
#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QEventLoop;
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
    // Whether the peer ended the connection in order (it closed its side
    // after sending everything) rather than resetting it. Known once the
    // connection has been lost.
    bool ClosedInOrder() const { return m_closedInOrder; }

private:
    friend class TLTCPComponent;
    void watchClose();
    void noteClose();
    void releaseWatch();

    QTcpSocket *m_socket;
    // A second descriptor of the connection, so its final state can still be
    // read after the socket layer has let go of its own.
    int m_watch = -1;
    bool m_closedInOrder = false;
};

// A TCP client whose events arrive on the user-interface thread through the
// ordinary message processing, ProcessMessages() included. Connect() looks
// the host name up before it returns, while the timer, painting and sockets
// go on being handled (taps and keys wait until it has returned), so a slow
// resolver never freezes the window; a name that does not resolve,
// or whose lookup takes longer than LookupLimitMs, is reported through
// OnError after Connect() has returned.
class TLTCPComponent : public QObject, public TComponentProperties
{
    Q_OBJECT
public:
    static constexpr int MaxMessage = 65536;
    static constexpr int LookupLimitMs = 10000;

    explicit TLTCPComponent(QObject *parent = nullptr);
    ~TLTCPComponent() override;

    // Closes an earlier connection, looks the host up (an address is taken
    // as it is) and starts connecting to it; the connection completes later,
    // reported by OnConnect. Always true: every failure, the lookup's
    // included, is reported through OnError.
    bool Connect(const QString &host, quint16 port);
    // The current socket; nullptr when there is none.
    TLSocket *Iterator() const { return m_socket; }
    // Steps to the next socket. A client holds only one, so there is never a
    // next: always false (the send loop runs once).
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
    // The socket's signals, to the handlers below, for as long as it is the
    // current one.
    void watch(TLSocket *socket);
    void failed(TLSocket *socket, QAbstractSocket::SocketError error);
    void closed(TLSocket *socket);
    // Waits for the name's addresses; nothing when no answer came in time.
    std::optional<QHostInfo> lookUp(const QString &host);
    void deliver(TLSocket *socket);
    void scheduleDelivery(TLSocket *socket);
    void reportLater(TLSocket *socket, const QString &message);
    void connectNext(TLSocket *socket);

    TLSocket *m_socket = nullptr;
    QList<QHostAddress> m_addresses; // those still to try for the current socket
    quint16 m_port = 0;
    QEventLoop *m_lookupWait = nullptr;
    bool m_deliveryQueued = false;
    bool m_reuseAddress = false;
};
