/*
 * Runs one thread that connects, listens and hands each notice to the callback until the object is
 * destroyed. The outer loop makes a connection and drops it when it fails; the inner one waits on
 * the database socket and a pipe together. The destructor writes to that pipe, whose byte is never
 * read, so it ends any later wait as well.
 */
#include "LiveNoticeListener.h"

#include <libpq-fe.h>

#include <cstdio>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace norvy::server {

std::unique_ptr<LiveNoticeListener> LiveNoticeListener::open(const QString &databaseUrl,
                                                             Heard heard) {
    if (!databaseUrl.startsWith(QStringLiteral("postgresql://")) &&
        !databaseUrl.startsWith(QStringLiteral("postgres://"))) {
        return nullptr;
    }
    return std::unique_ptr<LiveNoticeListener>(
        new LiveNoticeListener(databaseUrl, std::move(heard)));
}

LiveNoticeListener::LiveNoticeListener(const QString &url, Heard heard)
    : m_url(url.toUtf8())
    , m_heard(std::move(heard)) {
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("cannot make the live listener's pipe");
    }
    m_thread = std::thread([this] { run(); });
}

LiveNoticeListener::~LiveNoticeListener() {
    // Set before the byte is written, so that the woken thread finds it; the join comes before the
    // closes because the thread still polls the pipe.
    m_stopping = true;
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(m_wake[1], &byte, 1);
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void LiveNoticeListener::run() {
    bool saidLost = false;
    while (!m_stopping) {
        PGconn *connection = PQconnectdb(m_url.constData());
        bool listening = false;
        if (PQstatus(connection) == CONNECTION_OK) {
            PGresult *result = PQexec(connection, "LISTEN norvy_live");
            listening = PQresultStatus(result) == PGRES_COMMAND_OK;
            PQclear(result);
        }
        if (listening) {
            m_listening = true;
            saidLost = false;
            // Waits on the connection's socket and on the stop pipe; reads what came.
            while (!m_stopping) {
                pollfd waits[2] = {{PQsocket(connection), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
                if (::poll(waits, 2, -1) < 0) {
                    continue; // a signal
                }
                if (waits[1].revents != 0) {
                    break;
                }
                if (PQconsumeInput(connection) == 0) {
                    break; // the link is lost
                }
                // One readable socket can bring several notices, and those already in libpq's
                // buffer would not wake poll again: all are taken here.
                while (PGnotify *notice = PQnotifies(connection)) {
                    // An exception from the callback would leave the thread's function and end the
                    // process.
                    m_heard(QByteArray(notice->extra));
                    PQfreemem(notice);
                }
                if (PQstatus(connection) != CONNECTION_OK) {
                    break;
                }
            }
            m_listening = false;
        }
        PQfinish(connection);
        if (m_stopping) {
            break;
        }
        if (!saidLost) {
            saidLost = true;
            std::fprintf(stderr, "norvy-cloud: live notices not heard, trying again\n");
        }
        // The pause waits on the pipe too, so a stop ends it at once instead of after two seconds.
        pollfd wake = {m_wake[0], POLLIN, 0};
        ::poll(&wake, 1, kReconnectPauseMs);
    }
}

} // namespace norvy::server
