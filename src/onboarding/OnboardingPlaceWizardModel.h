#pragma once

#include "OnboardingSteps.h"

#include "ScreenModel.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace norvy {

struct DraftItem;

// One place of the setup wizard, one sub-step at a time: name, services, extras, team.
// Every edit goes straight into the onboarding draft. The rows are re-read only when the
// step changes or a row is added, so that typing never rebuilds the inputs.
class OnboardingPlaceWizardModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(QString sub READ sub NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(int currentStep READ currentStep NOTIFY changed)
    Q_PROPERTY(int totalSteps READ totalSteps NOTIFY changed)
    Q_PROPERTY(QString badge READ badge NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString mainLabel READ mainLabel NOTIFY changed)
    Q_PROPERTY(QString placeName READ placeName NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QStringList employees READ employees NOTIFY rowsChanged)

public:
    explicit OnboardingPlaceWizardModel(QObject *parent = nullptr); // the running program
    explicit OnboardingPlaceWizardModel(AppContext &context, QObject *parent = nullptr);

    bool ready() const { return m_ready; }
    int index() const { return m_index; }
    QString sub() const { return subStepKey(m_sub); }
    int count() const { return m_count; }
    int currentStep() const { return placeStep(m_index, m_sub); }
    int totalSteps() const { return onboardingTotalSteps(m_count); }
    QString badge() const;
    QString title() const;
    QString hint() const;
    QString mainLabel() const;
    QString placeName() const { return m_placeName; }
    // Services or extras of the step: name and price as typed.
    QVariantList rows() const { return m_rows; }
    QStringList employees() const { return m_employees; }

    // Reads the place and sub-step from the current address.
    Q_INVOKABLE void showCurrent();
    QCoro::Task<void> whenShown(const QString &indexParam, const QString &subParam);

    Q_INVOKABLE void setPlaceName(const QString &name);
    Q_INVOKABLE void setRowName(int row, const QString &name);
    Q_INVOKABLE void setRowPrice(int row, const QString &price);
    Q_INVOKABLE void setEmployee(int row, const QString &name);
    Q_INVOKABLE void addRow();

    // The main button: validates the step, then moves on.
    Q_INVOKABLE void advance();
    Q_INVOKABLE void back();
    // Where advance() and back() go from here; empty when the step does not validate.
    QString nextLocation();
    QString previousLocation() const;

Q_SIGNALS:
    void changed();
    void rowsChanged();

private:
    void reload();
    // The first refused price among the named rows, as the line to show; empty when none.
    QString priceProblemOf(const QList<DraftItem> &items) const;
    int draftIndex() const { return m_index - 1; }

    bool m_ready = false;
    int m_index = 1;
    SubStep m_sub = SubStep::Name;
    int m_count = 1;
    QString m_placeName;
    QVariantList m_rows;
    // The price typed in a row that the price rule refuses, by row: the draft keeps numbers
    // only, so an unreadable text would otherwise pass as 0.
    QHash<int, QString> m_priceProblems;
    QStringList m_employees;
};

} // namespace norvy
