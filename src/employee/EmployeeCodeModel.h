#pragma once

#include "HistoryProgress.h"
#include "ScreenModel.h"

#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>

namespace norvy {

// What the place code screen says of a failed link: an unknown code (a 404, or a message
// about an invalid code or a missing one) in our own words, any other cloud message as it
// comes, anything else (no network, a local failure) the generic text.
QString placeCodeErrorText(const std::exception &failure);

// The place code screen: exchanges the code typed by the staff for the place token and the
// place's catalogue, stores both, pulls the place's washes and opens the employee home.
class EmployeeCodeModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    // As typed: sent without trimming or change of case (the field only draws capitals).
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    // The till's name this computer gives itself at the place ("Caisse 1"), optional: left
    // empty, the default name (defaultTillName) is sent.
    Q_PROPERTY(QString tillName READ tillName WRITE setTillName NOTIFY tillNameChanged)
    // While a long history of the place's washes arrives: how many so far.
    Q_PROPERTY(QString progress READ progress NOTIFY progressChanged)

public:
    explicit EmployeeCodeModel(QObject *parent = nullptr); // the running program
    explicit EmployeeCodeModel(AppContext &context, QObject *parent = nullptr);

    QString code() const { return m_code; }
    void setCode(const QString &code);
    QString tillName() const { return m_tillName; }
    void setTillName(const QString &name);
    QString progress() const { return m_history.text(); }

    // The button, or Enter in the field: nothing while a link runs or the field is empty.
    Q_INVOKABLE void submit();
    QCoro::Task<void> submitPlaceCode();

Q_SIGNALS:
    void codeChanged();
    void tillNameChanged();
    void progressChanged();

private:
    QString m_code;
    QString m_tillName;
    HistoryProgress m_history;
};

} // namespace norvy
