#pragma once

#include <QString>

#include <stdexcept>

namespace norvy {

// Root of every failure that travels through co_await. The message is for diagnostics;
// the screen that started an action decides what the user sees.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// A statement or an open that SQLite refused. Never shown to the user as such.
class LocalDbError : public Error {
public:
    LocalDbError(const QString &message, int code)
        : Error(message)
        , m_code(code) {}
    int code() const noexcept { return m_code; }

private:
    int m_code;
};

} // namespace norvy
