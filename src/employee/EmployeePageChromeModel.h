#pragma once

#include "ScreenModel.h"
#include "rows.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvy {

// The company shown in the employee frame: the place's company, else the cached company
// name of an owner who used this device, else nothing.
QString employeeCompanyLabel(const std::optional<Place> &place, const QString &companyNameCache);

// The frame of the employee screens: the employee place, fixed, with its company, read once
// when the frame is shown and handed to the screen through placeChange.
class EmployeePageChromeModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString placeName READ placeName NOTIFY placeLoaded)
    Q_PROPERTY(QString companyLabel READ companyLabel NOTIFY placeLoaded)
    // The employee place's local id, or null when there is none (or not read yet).
    Q_PROPERTY(QVariant placeId READ placeId NOTIFY placeLoaded)

public:
    explicit EmployeePageChromeModel(QObject *parent = nullptr); // the running program
    explicit EmployeePageChromeModel(AppContext &context, QObject *parent = nullptr);

    QString placeName() const { return m_placeName; }
    QString companyLabel() const { return m_companyLabel; }
    QVariant placeId() const { return m_placeId ? QVariant(*m_placeId) : QVariant(); }

    // When the frame is shown: the place is read, the screen told, then a push starts
    // without waiting.
    Q_INVOKABLE void show();
    QCoro::Task<void> showNow();

Q_SIGNALS:
    void placeLoaded();
    // The place the screen works on: a local id, or null when the device holds none.
    void placeChange(const QVariant &placeId);

private:
    QString m_placeName;
    QString m_companyLabel;
    std::optional<qint64> m_placeId;
};

} // namespace norvy
