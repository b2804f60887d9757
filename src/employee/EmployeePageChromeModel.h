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

// The frame of the employee screens: the employee place, fixed, with its company, read when
// the frame is shown and again when the background refresh changed the catalogue, and handed
// to the screen through placeChange. Shown, the frame starts a push and the background
// refresh of the place's catalogue and washes.
class EmployeePageChromeModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString placeName READ placeName NOTIFY placeLoaded)
    Q_PROPERTY(QString companyLabel READ companyLabel NOTIFY placeLoaded)
    // The employee place's local id, or null when there is none (or not read yet).
    Q_PROPERTY(QVariant placeId READ placeId NOTIFY placeLoaded)
    // The cloud refused this station's code or token: the frame says so and offers the code
    // screen (a new code links the place again without leaving the session); washes are still
    // recorded and kept queued.
    Q_PROPERTY(bool accessRefused READ accessRefused NOTIFY accessRefusedChanged)
    // Set by the employee home: shown online, it asks the cloud for the place's catalogue
    // whatever its age.
    Q_PROPERTY(bool home READ home WRITE setHome NOTIFY homeChanged)

public:
    explicit EmployeePageChromeModel(QObject *parent = nullptr); // the running program
    explicit EmployeePageChromeModel(AppContext &context, QObject *parent = nullptr);

    QString placeName() const { return m_placeName; }
    QString companyLabel() const { return m_companyLabel; }
    QVariant placeId() const { return m_placeId ? QVariant(*m_placeId) : QVariant(); }
    bool accessRefused() const;
    bool home() const { return m_home; }
    void setHome(bool home);

    // When the frame is shown: the place is read, the screen told, then a push starts
    // without waiting.
    Q_INVOKABLE void show();
    QCoro::Task<void> showNow();

Q_SIGNALS:
    void placeLoaded();
    void accessRefusedChanged();
    void homeChanged();
    // The place the screen works on: a local id, or null when the device holds none.
    void placeChange(const QVariant &placeId);

private:
    QString m_placeName;
    QString m_companyLabel;
    std::optional<qint64> m_placeId;
    bool m_home = false;
};

} // namespace norvy
