#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace norvy::server {

// Hears the live notices every server on a shared database announces (CloudStorage::announce),
// its own among them: on PostgreSQL one LISTEN connection on a thread of its own, waiting on
// its socket, connecting again after a pause when the link is lost (notices sent meanwhile are
// lost: they are hints, and the pulls stay the truth). `heard` runs on that thread.
class LiveNoticeListener {
public:
    using Heard = std::function<void(const QByteArray &notice)>;

    // None where the database shares no notices (a SQLite file: one server, which delivers
    // its hints itself).
    static std::unique_ptr<LiveNoticeListener> open(const QString &databaseUrl, Heard heard);

    ~LiveNoticeListener();
    LiveNoticeListener(const LiveNoticeListener &) = delete;
    LiveNoticeListener &operator=(const LiveNoticeListener &) = delete;

    // Whether the LISTEN is in place (tests wait for it before announcing).
    bool isListening() const { return m_listening.load(); }

    static constexpr int kReconnectPauseMs = 2'000;

private:
    LiveNoticeListener(const QString &url, Heard heard);
    void run();

    const QByteArray m_url;
    const Heard m_heard;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_listening{false};
    int m_wake[2] = {-1, -1}; // a pipe that wakes the thread to stop
    std::thread m_thread;
};

} // namespace norvy::server
