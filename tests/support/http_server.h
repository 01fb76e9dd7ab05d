#pragma once

// A small HTTP peer on 127.0.0.1 for tests: it answers each connection with a
// script of chunks, each sent after its own delay, and records the request.

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class TestServer
{
public:
    struct Step
    {
        QByteArray data = {};
        int delayMs = 0;
        // Sent only once the test has called openGate().
        bool gated = false;
    };
    struct Script
    {
        std::vector<Step> steps = {};
        // After the steps: this many filler bytes, at `floodBytesPerSecond`:
        // `floodPattern` repeated ('a' when empty).
        qint64 flood = 0;
        // Sent after the filler.
        QByteArray after = {};
        // Close once everything is sent; otherwise hold the connection open
        // until the peer closes it.
        bool closeAfter = true;
        // Wait for a complete request (ended by an empty line) before answering.
        bool waitForRequest = true;
        // End with a reset instead of an orderly close.
        bool reset = false;
        QByteArray floodPattern = {};
        // The filler's pace in bytes a second; 0 sends as fast as the peer
        // takes it, which keeps a core busy on each side of the connection.
        qint64 floodBytesPerSecond = 0;
    };

    explicit TestServer(Script script);
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    quint16 port() const { return m_port; }
    void openGate();
    // Answers connections accepted from now on with another script.
    void setScript(Script script);
    // The request of the n-th connection that sent one; waits up to 5 s.
    QByteArray request(int n = 0);
    int connections() const { return m_connections.load(); }
    // Whether the n-th connection was closed by the peer while held open.
    bool peerClosed(int n = 0);

    // A port on 127.0.0.1 where nothing listens.
    static quint16 closedPort();

private:
    void run();
    void serve(int fd);
    bool sendAll(int fd, const char *data, qint64 size);
    bool stopping() const { return m_stop.load(); }
    // Sleeps until then, or until the server stops.
    void sleepUntil(std::chrono::steady_clock::time_point then) const;

    Script m_script;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<QByteArray> m_requests;
    std::vector<bool> m_peerClosed;
    bool m_gateOpen = false;
    std::thread m_thread;
};
