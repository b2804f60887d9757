#pragma once

#include "ScreenModel.h"

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

namespace norvy {

// The welcome screen: skipped once seen, and "Commencer" remembers it was seen.
class WelcomeModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit WelcomeModel(QObject *parent = nullptr); // the running program
    explicit WelcomeModel(AppContext &context, QObject *parent = nullptr);

    // When shown: a device that has seen the welcome goes on to its start route at once.
    Q_INVOKABLE void shown();
    Q_INVOKABLE void start();

    QCoro::Task<void> whenShown();
    QCoro::Task<void> commence();
};

} // namespace norvy
