#pragma once

#include "ScreenModel.h"

#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvy {

// The mode choice: owner or car-wash staff, the offline state, and the full reset (its
// progress and failure are the screen's busy and error).
class ModeSelectModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString selection READ selection NOTIFY changed)
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)
    Q_PROPERTY(bool resetDialogOpen READ resetDialogOpen NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)

public:
    explicit ModeSelectModel(QObject *parent = nullptr); // the running program
    explicit ModeSelectModel(AppContext &context, QObject *parent = nullptr);

    QString selection() const { return m_selection; }
    bool offline() const { return m_offline; }
    bool active() const { return !m_offline; }
    bool canContinue() const { return active() && !m_selection.isEmpty(); }
    bool resetDialogOpen() const { return m_resetDialogOpen; }
    QString description() const;

    // When shown, and whenever the route's query changes.
    Q_INVOKABLE void shown(const QString &offlineQuery);
    Q_INVOKABLE void select(const QString &mode);
    Q_INVOKABLE void continueSelected();
    Q_INVOKABLE void openReset();
    Q_INVOKABLE void cancelReset();
    Q_INVOKABLE void confirmReset();

    QCoro::Task<void> continueAsOwner();
    QCoro::Task<void> continueAsEmployee();
    QCoro::Task<void> runReset();
    QCoro::Task<void> continueWithSelection();

Q_SIGNALS:
    void changed();

private:
    // Works on the context alone: the screen may be gone by the time it runs.
    static QCoro::Task<void> keepTokens(AppContext &context);

    QString m_selection;
    bool m_offline = false;
    bool m_resetDialogOpen = false;
};

} // namespace norvy
