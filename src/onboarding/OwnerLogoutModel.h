#pragma once

#include "ScreenModel.h"

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

namespace norvy {

// The owner's logout button and its confirmation: shown while an access token is stored;
// confirming signs the owner out and returns to the mode choice.
class OwnerLogoutModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY changed)

public:
    explicit OwnerLogoutModel(QObject *parent = nullptr); // the running program
    explicit OwnerLogoutModel(AppContext &context, QObject *parent = nullptr);

    bool available() const;
    bool dialogOpen() const { return m_dialogOpen; }

    Q_INVOKABLE void open();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void confirm();
    QCoro::Task<void> logout();

Q_SIGNALS:
    void changed();

private:
    bool m_dialogOpen = false;
};

} // namespace norvy
