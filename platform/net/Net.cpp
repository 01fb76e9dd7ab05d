#include "platform/net/Net.h"

#include "platform/controls/FormReader.h"

#include <QEventLoop>
#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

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

TLSocket::~TLSocket()
{
    releaseWatch();
}

void TLSocket::watchClose()
{
#ifdef Q_OS_LINUX
    releaseWatch();
    const qintptr fd = m_socket->socketDescriptor();
    if (fd >= 0)
        m_watch = ::fcntl(int(fd), F_DUPFD_CLOEXEC, 0);
#endif
}

void TLSocket::noteClose()
{
#ifdef Q_OS_LINUX
    if (m_watch >= 0) {
        // A peer that closed in order leaves the connection waiting for our
        // side to close; a reset leaves it closed.
        tcp_info info{};
        socklen_t size = sizeof info;
        m_closedInOrder =
            ::getsockopt(m_watch, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE_WAIT;
    }
    releaseWatch();
#else
    m_closedInOrder = true; // nothing tells the two apart here
#endif
}

void TLSocket::releaseWatch()
{
#ifdef Q_OS_LINUX
    if (m_watch >= 0)
        ::close(m_watch);
#endif
    m_watch = -1;
}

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
    watch(socket);
    m_socket = socket;
    m_port = port;
    m_addresses.clear();

    QHostAddress address;
    if (address.setAddress(host)) {
        m_addresses = {address};
        connectNext(socket);
        return true;
    }

    QPointer<TLSocket> guard(socket);
    const std::optional<QHostInfo> answer = lookUp(host);
    // A nested Connect while waiting replaced this connection.
    if (!guard || m_socket != socket)
        return true;
    if (!answer) {
        reportLater(socket, QStringLiteral("Host name lookup timed out after %1 s").arg(LookupLimitMs / 1000));
    } else if (answer->error() != QHostInfo::NoError || answer->addresses().isEmpty()) {
        reportLater(socket,
                    answer->error() == QHostInfo::NoError ? QStringLiteral("Host not found") : answer->errorString());
    } else {
        m_addresses = answer->addresses();
        connectNext(socket);
    }
    return true;
}

void TLTCPComponent::watch(TLSocket *socket)
{
    QTcpSocket *tcp = socket->Socket();
    connect(tcp, &QTcpSocket::connected, this, [this, socket] {
        if (m_socket != socket)
            return;
        socket->watchClose();
        Q_EMIT OnConnect(socket);
    });
    connect(tcp, &QTcpSocket::readyRead, this, [this, socket] { deliver(socket); });
    connect(tcp, &QAbstractSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError error) { failed(socket, error); });
    connect(tcp, &QTcpSocket::disconnected, this, [this, socket] { closed(socket); });
}

void TLTCPComponent::failed(TLSocket *socket, QAbstractSocket::SocketError error)
{
    // The peer closing is not an error; it is reported as OnDisconnect.
    if (m_socket != socket || error == QAbstractSocket::RemoteHostClosedError)
        return;
    // A name with several addresses: the next one is tried before the
    // attempt counts as failed.
    if (!socket->Connected() && !m_addresses.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [this, guard = QPointer<TLSocket>(socket)] {
                if (guard && m_socket == guard)
                    connectNext(guard);
            },
            Qt::QueuedConnection);
        return;
    }
    Q_EMIT OnError(socket->Socket()->errorString(), socket);
}

void TLTCPComponent::closed(TLSocket *socket)
{
    if (m_socket != socket)
        return;
    socket->noteClose();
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
}

std::optional<QHostInfo> TLTCPComponent::lookUp(const QString &host)
{
    // The lookup is part of Connect, as the caller counts its waits from
    // there. The clock goes on meanwhile, but taps and keys wait until the
    // call has returned, as they would behind a lookup that blocks; a lookup
    // that never answers is given up after LookupLimitMs.
    QEventLoop wait;
    std::optional<QHostInfo> answer;
    const int lookup = QHostInfo::lookupHost(host, &wait, [&](const QHostInfo &info) {
        answer = info;
        wait.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
    limit.start(LookupLimitMs);
    m_lookupWait = &wait;
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    m_lookupWait = nullptr;
    if (!answer)
        QHostInfo::abortHostLookup(lookup);
    return answer;
}

void TLTCPComponent::connectNext(TLSocket *socket)
{
    const QHostAddress address = m_addresses.takeFirst();
    if (m_reuseAddress) {
        // The socket is bound to an ephemeral port of its family first, with
        // the address marked reusable (SO_REUSEADDR).
        const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
        socket->Socket()->bind(v6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, 0,
                               QAbstractSocket::ReuseAddressHint);
    }
    socket->Socket()->connectToHost(address, m_port);
}

void TLTCPComponent::reportLater(TLSocket *socket, const QString &message)
{
    QMetaObject::invokeMethod(
        this,
        [this, message, guard = QPointer<TLSocket>(socket)] {
            if (guard && m_socket == guard)
                Q_EMIT OnError(message, guard);
        },
        Qt::QueuedConnection);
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
    if (m_lookupWait) {
        m_lookupWait->quit();
        m_lookupWait = nullptr;
    }
    m_addresses.clear();
    if (!m_socket)
        return;
    TLSocket *socket = m_socket;
    m_socket = nullptr;
    socket->Socket()->disconnect(this);
    socket->Socket()->abort();
    socket->releaseWatch();
    socket->deleteLater();
}

TPropResult TLTCPComponent::SetProperty(const QString &name, const TFormValue &value)
{
    // A client takes its port with Connect and never times out by itself, so
    // only 0 (no default port, no time-out) can be honoured.
    static const auto onlyZero = [](TLTCPComponent &, const TFormValue &v) {
        const std::optional<int> n = IntValue(v);
        return Take(n && *n >= 0 ? n : std::nullopt,
                    [](int given) { return given == 0 ? TPropResult::Done : TPropResult::Unsupported; });
    };
    static const TPropertySetter<TLTCPComponent> properties[] = {
        {"Port", onlyZero},
        {"Timeout", onlyZero},
        {"ReuseAddress",
         [](TLTCPComponent &c, const TFormValue &v) {
             return Take(BoolValue(v), [&](bool on) { c.m_reuseAddress = on; });
         }},
    };
    return SetFromTable(properties, *this, name, value);
}

#include "moc_Net.cpp"
