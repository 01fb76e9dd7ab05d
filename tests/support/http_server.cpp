#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

sockaddr_in loopback(quint16 port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// Waits for `events` on fd in slices, so a stop request is seen promptly.
bool waitFor(int fd, short events, const std::atomic<bool> &stop)
{
    while (!stop.load()) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, 50);
        // Errors and hang-ups also count as ready; the caller's next recv, send or accept reports
        // them.
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
    return false;
}

} // namespace

TestServer::TestServer(Script script) : m_script(std::move(script))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    sockaddr_in addr = loopback(0);
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listener, 8) != 0)
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    socklen_t len = sizeof addr;
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { run(); });
}

TestServer::~TestServer()
{
    // The flag must be set before the join, or run() would not end; the listener is closed last
    // because the thread polls it.
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

quint16 TestServer::closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(0);
    (void)::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

void TestServer::openGate()
{
    std::lock_guard lock(m_mutex);
    m_gateOpen = true;
    m_changed.notify_all();
}

void TestServer::setScript(Script script)
{
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

QByteArray TestServer::request(int n)
{
    std::unique_lock lock(m_mutex);
    // Request 0 needs a size of at least 1. The wait may also end by timeout, so the size is
    // tested again before indexing.
    m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return int(m_requests.size()) > n; });
    return int(m_requests.size()) > n ? m_requests[size_t(n)] : QByteArray();
}

bool TestServer::peerClosed(int n)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return int(m_peerClosed.size()) > n; });
    // False means either that the peer did not close first or that no result came in time.
    return int(m_peerClosed.size()) > n && m_peerClosed[size_t(n)];
}

void TestServer::run()
{
    while (!stopping()) {
        if (!waitFor(m_listener, POLLIN, m_stop))
            break;
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        ++m_connections;
        serve(fd);
        ::close(fd);
    }
}

void TestServer::sleepUntil(std::chrono::steady_clock::time_point then) const
{
    for (auto now = std::chrono::steady_clock::now(); !stopping() && now < then; now = std::chrono::steady_clock::now())
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(then - now, std::chrono::milliseconds(2)));
}

bool TestServer::sendAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        if (!waitFor(fd, POLLOUT, m_stop))
            return false;
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end the
        // process. MSG_DONTWAIT makes send take what fits rather than block past a stop request;
        // the loop sends the rest.
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

void TestServer::serve(int fd)
{
    Script script;
    {
        // The copy lets setScript() run meanwhile without altering the answer in progress.
        std::lock_guard lock(m_mutex);
        script = m_script;
    }
    QByteArray request;
    char buffer[4096];
    if (script.waitForRequest) {
        while (!request.contains("\r\n\r\n")) {
            if (!waitFor(fd, POLLIN, m_stop))
                return;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return; // closed before asking for anything
            request.append(buffer, n);
        }
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        m_changed.notify_all();
    }

    bool ok = true;
    for (const Step &step : script.steps) {
        sleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(step.delayMs));
        if (step.gated) {
            std::unique_lock lock(m_mutex);
            // The destructor sets the stop flag without notifying, so this wait needs its timeout
            // to see it.
            while (!stopping() && !m_gateOpen)
                m_changed.wait_for(lock, std::chrono::milliseconds(50));
        }
        if (!(ok = sendAll(fd, step.data.constData(), step.data.size())))
            break;
    }
    if (ok && script.flood > 0) {
        const QByteArray pattern = script.floodPattern.isEmpty() ? QByteArray("a") : script.floodPattern;
        QByteArray block;
        // Whole patterns only, so the sequence continues unbroken from block to block: a 3-byte
        // pattern gives 65538 bytes.
        while (block.size() < qsizetype(64) * 1024)
            block += pattern;
        const auto started = std::chrono::steady_clock::now();
        for (qint64 sent = 0; ok && sent < script.flood; sent += block.size()) {
            // The last block is cut to fit: a flood of 100000 with a 65536-byte block sends 65536,
            // then 34464.
            ok = sendAll(fd, block.constData(), std::min<qint64>(block.size(), script.flood - sent));
            if (script.floodBytesPerSecond > 0) {
                // Deadlines count from the start of the flood, so a late block does not push back
                // those after it.
                const std::chrono::duration<double> at(double(sent + block.size())
                                                       / double(script.floodBytesPerSecond));
                sleepUntil(started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(at));
            }
        }
    }
    if (ok && !script.after.isEmpty())
        ok = sendAll(fd, script.after.constData(), script.after.size());
    bool closedByPeer = false;
    if (script.reset) {
        // Lingering for zero seconds makes the close in run() drop unsent data and send a reset.
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    } else if (!script.closeAfter) {
        while (waitFor(fd, POLLIN, m_stop)) {
            // Further data from the peer is read and discarded; zero (orderly close) or an error
            // ends the hold.
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0) {
                closedByPeer = true;
                break;
            }
        }
    }
    std::lock_guard lock(m_mutex);
    m_peerClosed.push_back(closedByPeer);
    m_changed.notify_all();
}
