#pragma once

#include "ScreenModel.h"

#include <QCoroTask>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace norvy {

// Name and code of each place created on the cloud, in creation order.
using CreatedPlaces = QList<std::pair<QString, QString>>;

// The wizard's last step: everything typed, then the provisioning on the cloud, one request
// after another, and the places' employee codes.
class OnboardingRecapModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int totalSteps READ totalSteps NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(bool done READ done NOTIFY changed)
    Q_PROPERTY(QVariantList createdPlaces READ createdPlaces NOTIFY changed)

public:
    explicit OnboardingRecapModel(QObject *parent = nullptr); // the running program
    explicit OnboardingRecapModel(AppContext &context, QObject *parent = nullptr);

    int totalSteps() const;
    // One card per draft place: heading, services, extras and employees lines.
    QVariantList cards() const;
    bool done() const { return m_done; }
    // Name and code of each place created, in creation order.
    QVariantList createdPlaces() const;

    Q_INVOKABLE void show();
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void back();
    Q_INVOKABLE void openHome();
    QCoro::Task<void> whenShown();
    QCoro::Task<void> provision();

Q_SIGNALS:
    void changed();

private:
    int m_count = 1;
    bool m_done = false;
    CreatedPlaces m_created;
};

} // namespace norvy
