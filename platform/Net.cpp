#include "Net.h"

#include "FormReader.h"

#include <QTcpSocket>

namespace {
// Bounds what the socket buffers ahead of the program: past it, reading from
// the network pauses until the program has taken its share.
constexpr qint64 kReadBufferSize = qint64(256) * 1024;
} // namespace

// ---------------------------------------------------------------- TLSocket

TLSocket::TLSocket(QObject *parent) : QObject(parent), m_socket(new QTcpSocket(this))
{
    m_socket->setReadBufferSize(kReadBufferSize);
}

TLSocket::~TLSocket() = default;

int TLSocket::GetMessage(QByteArray &out)
{
    out = m_socket->read(TLTCPComponent::MaxMessage);
    return int(out.size());
}

bool TLSocket::Connected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

qint64 TLSocket::BytesAvailable() const
{
    return m_socket->bytesAvailable();
}

// ---------------------------------------------------------------- TLTCPComponent

TLTCPComponent::TLTCPComponent(QObject *parent) : QObject(parent) {}

TLTCPComponent::~TLTCPComponent()
{
    Disconnect();
}

bool TLTCPComponent::Connect(const QString &host, quint16 port)
{
    Disconnect();
    auto *socket = new TLSocket(this);
    QTcpSocket *tcp = socket->Socket();
    connect(tcp, &QTcpSocket::connected, this, [this, socket] {
        if (m_socket == socket)
            Q_EMIT OnConnect(socket);
    });
    connect(tcp, &QTcpSocket::readyRead, this, [this, socket] { deliver(socket); });
    connect(tcp, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        // The peer closing is not an error; it is reported as OnDisconnect.
        if (m_socket != socket || error == QAbstractSocket::RemoteHostClosedError)
            return;
        Q_EMIT OnError(socket->Socket()->errorString(), socket);
    });
    connect(tcp, &QTcpSocket::disconnected, this, [this, socket] {
        if (m_socket != socket)
            return;
        // Everything the peer sent before closing is delivered first.
        QPointer<TLSocket> guard(socket);
        while (guard && m_socket == socket && socket->BytesAvailable() > 0) {
            const qint64 before = socket->BytesAvailable();
            Q_EMIT OnReceive(socket);
            if (!guard || socket->BytesAvailable() >= before)
                break;
        }
        if (guard && m_socket == socket)
            Q_EMIT OnDisconnect(socket);
    });
    m_socket = socket;
    tcp->connectToHost(host, port);
    return true;
}

void TLTCPComponent::deliver(TLSocket *socket)
{
    QPointer<TLSocket> guard(socket);
    if (m_socket != socket || socket->BytesAvailable() <= 0)
        return;
    const qint64 before = socket->BytesAvailable();
    Q_EMIT OnReceive(socket);
    if (!guard || m_socket != socket)
        return;
    const qint64 after = socket->BytesAvailable();
    // A handler that took only part of what is buffered gets another event,
    // after whatever else is waiting; one that took nothing waits for new data.
    if (after > 0 && after < before)
        scheduleDelivery(socket);
}

void TLTCPComponent::scheduleDelivery(TLSocket *socket)
{
    if (m_deliveryQueued)
        return;
    m_deliveryQueued = true;
    QPointer<TLSocket> guard(socket);
    QMetaObject::invokeMethod(
        this,
        [this, guard] {
            m_deliveryQueued = false;
            if (guard)
                deliver(guard);
        },
        Qt::QueuedConnection);
}

int TLTCPComponent::SendMessage(const QByteArray &text, TLSocket *socket)
{
    if (!socket || !socket->Connected())
        return 0;
    const qint64 taken = socket->Socket()->write(text);
    return taken < 0 ? 0 : int(taken);
}

void TLTCPComponent::Disconnect()
{
    if (!m_socket)
        return;
    TLSocket *socket = m_socket;
    m_socket = nullptr;
    socket->Socket()->disconnect(this);
    socket->Socket()->abort();
    socket->deleteLater();
}

TPropResult TLTCPComponent::SetProperty(const QString &name, const TFormValue &value)
{
    int n = 0;
    if (name.compare(QLatin1String("Port"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("Timeout"), Qt::CaseInsensitive) == 0) {
        // A client takes its port with Connect and never times out by itself.
        return ValueToInt(value, &n) && n >= 0 ? TPropResult::Done : TPropResult::WrongKind;
    }
    if (name.compare(QLatin1String("ReuseAddress"), Qt::CaseInsensitive) == 0) {
        return ValueToBool(value, &m_reuseAddress) ? TPropResult::Done : TPropResult::WrongKind;
    }
    return TPropResult::Unknown;
}
