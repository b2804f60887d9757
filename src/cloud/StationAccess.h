#pragma once

#include <QCoroTask>
#include <QObject>

namespace norvy {

class LocalDb;

// Whether the cloud refused this station's place code or place token: the owner gave the
// place a new code, or withdrew its access. The station keeps recording and queuing washes
// meanwhile; the state ends when a code is linked again. Kept in local_settings, so a
// restart still says it.
class StationAccess : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool refused READ refused NOTIFY refusedChanged)

public:
    explicit StationAccess(LocalDb &db, QObject *parent = nullptr);

    bool refused() const { return m_refused; }
    // Reads the stored state once; later calls keep what this run learnt.
    QCoro::Task<void> load();
    // Says it at once, then stores it. A failed write is logged: the state shown stays.
    QCoro::Task<void> setRefused(bool refused);

Q_SIGNALS:
    void refusedChanged();

private:
    void show(bool refused);

    LocalDb &m_db;
    bool m_refused = false;
    bool m_loaded = false;
};

} // namespace norvy
