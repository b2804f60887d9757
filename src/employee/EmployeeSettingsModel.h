#pragma once

#include "ScreenModel.h"

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

namespace norvy {

// The employee settings screen: leaving the place session after a confirmation. Leaving
// forgets the place token and the mode only; places, catalogue and every wash stay.
class EmployeeSettingsModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY changed)
    // Leaving is under way (the screen's busy flag).
    Q_PROPERTY(bool leaving READ busy NOTIFY busyChanged)

public:
    explicit EmployeeSettingsModel(QObject *parent = nullptr); // the running program
    explicit EmployeeSettingsModel(AppContext &context, QObject *parent = nullptr);

    bool dialogOpen() const { return m_dialogOpen; }

    Q_INVOKABLE void open();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void confirm();
    QCoro::Task<void> leave();

Q_SIGNALS:
    void changed();

private:
    bool m_dialogOpen = false;
};

} // namespace norvy
