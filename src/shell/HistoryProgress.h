#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

namespace norvy {

// The line a screen shows while a long history of washes arrives from the cloud: nothing
// for the first second (a short pull shows no flicker), then the count so far.
class HistoryProgress : public QObject {
    Q_OBJECT

public:
    static constexpr int kQuietMs = 1000;

    explicit HistoryProgress(QObject *parent = nullptr);

    QString text() const;

    // A pull begins: the count restarts and the line appears after kQuietMs.
    void start();
    // Washes fetched so far.
    void report(qint64 fetched);
    // The pull is over: the line goes away.
    void stop();

Q_SIGNALS:
    void textChanged();

private:
    QTimer m_reveal;
    bool m_shown = false;
    qint64 m_fetched = 0;
};

} // namespace norvy
