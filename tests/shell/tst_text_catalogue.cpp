/*
 * Guards the French texts that TextCatalogue::lookup returns for the screens. One list of keys
 * serves two tests, one for completeness and one for typography, while a separate table pins exact
 * wordings where two texts could be mistaken for each other. The tests only read the catalogue, so
 * their order does not matter. A new key has to be added to the list and to the expected count.
 */
#include "TextCatalogue.h"

#include <QTest>

using norvy::TextCatalogue;

namespace {
// Every key the screens use.
const QStringList kKeys = {
        "welcomeTitle", "welcomeHint", "welcomeCta", "taglineDefault", "modeRolePrompt",
        "modeSubtitle", "modeOwner", "modeEmployee", "modeOwnerDescription",
        "modeEmployeeDescription", "offlineBlocked", "resetAllData", "resetAllDataHint",
        "resetAllDataConfirm", "continue", "back", "save", "cancel", "add", "remove", "optional",
        "noData", "errorGeneric", "currency", "registerTitle", "phone", "password", "loginTitle",
        "loginAction", "registerAction", "tabRegister", "tabLogin", "companyTitle",
        "companyHint", "placeCountTitle", "placeCountHint", "onboardingProgress",
        "onboardingPlaceBadge", "onboardingStepPlaceName", "onboardingStepServices",
        "onboardingStepServicesHint", "onboardingStepExtras", "onboardingStepExtrasHint",
        "onboardingStepEmployees", "onboardingStepEmployeesHint", "nextPlace",
        "onboardingRecapTitle", "onboardingRecapSubtitle", "onboardingConfirmSave",
        "onboardingRecapSuccess", "onboardingRecapCodesIntro", "onboardingOpenHome", "placeName",
        "placeCodeLabel", "servicesTitle", "extrasTitle", "employeesTitle", "serviceName",
        "price", "extraName", "employeeName", "authErrorInvalidCredentials",
        "authErrorPhoneRegistered", "authErrorValidation", "authErrorPhoneIncomplete",
        "authErrorPhoneTooShort", "authErrorPhoneRequired", "authErrorPasswordTooShortRegister",
        "authErrorPasswordRequired", "authErrorNetwork", "authErrorOffline", "authErrorServer",
        "authErrorSession", "authErrorForbidden", "authErrorBootstrap", "authErrorLocalDatabase",
        "employeeCodeTitle", "employeeCodeHint", "employeeCodeFieldLabel", "linkPlace",
        "employeeCodeBackToChoice", "employeeCodeErrorInvalid", "homeEmployee",
        "ownerActionsTitle", "employeeActionsTitle", "menuRecord", "menuLog", "menuReports",
        "menuPerformance", "menuSettings", "menuManageServices", "menuManageVehicleTypes",
        "menuManageEmployees", "menuManagePlaces", "selectPlace", "allPlaces", "statsPeriodAria",
        "todayStats", "myStatsWeek", "statsThisMonth", "carsWashed", "revenue", "commissions",
        "netAfterCommission", "avgTicket", "perWash", "uniquePlates", "washesWithExtras",
        "returnRate", "topService", "topEmployee", "syncSynced", "syncPending", "syncError",
        "recordTitle", "plate", "vehicleType", "selectService", "selectExtras", "amount",
        "paymentMethod", "paymentCash", "paymentMobile", "selectEmployee", "recordSelectWasher",
        "recordNoWashersHint", "recordSuccessTitle", "recordSuccessPlate", "recordSuccessSync",
        "logSearchPlaceholder", "logFilterDateAria", "logClearDate", "logNoResults",
        "dailyReport", "weeklyReport", "monthlyReport", "reportDateDayLabel",
        "reportDateWeekEndLabel", "reportMonthLabel", "reportWeekPeriod", "reportBusiestDay",
        "reportCarsWeek", "reportCarsMonth", "performanceSearchPlaceholder",
        "performanceFilterDayAria", "performanceNoResults", "ownerManageServicesTitle",
        "ownerManageEmployeesTitle", "ownerManageVehicleTypesTitle", "ownerManagePlacesTitle",
        "ownerManageCatalogHint", "ownerPlacesUniqueCodeHint", "ownerPlacesListSection",
        "ownerAddPlaceSection", "copyPlaceCode", "codeCopied", "ownerNoCompanyId",
        "ownerNoServerId", "ownerInvalidItem", "ownerInvalidName", "ownerSaved",
        "ownerDeleteDialogTitle", "ownerDeleteConfirmService", "ownerDeleteConfirmExtra",
        "ownerDeleteConfirmEmployee", "ownerDeleteConfirmVehicleType", "settingsTitle",
        "settingsNote", "settingsAccountSection", "settingsCompanySection",
        "settingsDeviceSection", "settingsSessionSection", "settingsOwnerNameLabel",
        "settingsCompanyNameLabel", "settingsPlacesLabel", "settingsPlaceSingular",
        "settingsPlacePlural", "settingsActivitiesLocalLabel", "settingsSyncStatusLabel",
        "settingsLastSyncLabel", "settingsNeverSynced", "settingsLastSyncErrorLabel",
        "settingsOfflineHint", "settingsCompanyUnknown", "settingsLogoutOwner",
        "settingsLogoutOwnerHint", "settingsLogoutConfirmTitle", "settingsLogoutConfirmBody",
        "settingsLogoutPlace", "settingsLogoutPlaceHint", "settingsLogoutPlaceConfirmTitle",
        "settingsLogoutPlaceConfirmBody", "employeeSettingsHint", "employeeCatalogReadOnlyHint",
};
} // namespace

// The first and last tests stop at the first bad key and print its name; the table-driven one
// reports each pair as a row of its own, so several wrong texts show up in one run.
class TestTextCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyKeyHasAText() {
        // The number is written out so that a key dropped from the list by accident is noticed,
        // even if the catalogue lost it as well. Change it together with the list.
        QCOMPARE(kKeys.size(), 194);
        // A set drops repeats, so a key listed twice would make this smaller than 194 while the
        // count above could still look right.
        QCOMPARE(QSet<QString>(kKeys.begin(), kKeys.end()).size(), 194);
        for (const QString &key : kKeys) {
            // An unknown key yields an empty text, so this catches a missing key as well as a
            // blank one. Trimming makes a text of nothing but spaces fail too.
            QVERIFY2(!TextCatalogue::lookup(key).trimmed().isEmpty(), qPrintable(key));
        }
        // The loop above finds listed keys without a text; this finds the opposite case, a key the
        // catalogue reports but the list lacks, because the two counts then differ.
        QCOMPARE(TextCatalogue::keys().size(), kKeys.size());
        // Asking for an unknown key is allowed and gives an empty text, not the key's name.
        // QString comparison treats null and empty alike, so either would pass.
        QCOMPARE(TextCatalogue::lookup(QStringLiteral("noSuchKey")), QString());
    }

    // Keys that sit side by side and are easy to swap, with their exact texts.
    void neighboursKeepTheirTexts_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // Equal texts under different keys are intended: tabLogin and loginTitle both read
        // "Connexion", whereas tabRegister and registerTitle differ. Rows such as "Étape {n} sur
        // {total}" hold their placeholders as they are, since lookup does not fill them in.
        const QList<std::pair<const char *, const char *>> rows = {
            {"tabRegister", "Inscription"}, {"tabLogin", "Connexion"},
            {"registerTitle", "Créer un compte"}, {"loginTitle", "Connexion"},
            {"registerAction", "Créer le compte"}, {"loginAction", "Se connecter"},
            {"phone", "Téléphone"}, {"password", "Mot de passe"},
            {"modeOwner", "Propriétaire"}, {"modeEmployee", "Accès lavage"},
            {"syncSynced", "Synchronisé"}, {"syncPending", "En attente"},
            {"syncError", "Erreur de synchronisation"},
            {"paymentCash", "Espèces"}, {"paymentMobile", "Mobile money"},
            {"dailyReport", "Rapport du jour"}, {"weeklyReport", "Rapport de la semaine"},
            {"monthlyReport", "Rapport du mois"},
            {"settingsPlaceSingular", "lieu"}, {"settingsPlacePlural", "lieux"},
            {"authErrorPhoneRequired", "Indiquez votre numéro de téléphone."},
            {"authErrorPasswordRequired", "Indiquez votre mot de passe."},
            {"authErrorPhoneTooShort", "Indiquez un numéro de téléphone valide (au moins 3 caractères)."},
            {"authErrorPasswordTooShortRegister", "Le mot de passe doit contenir au moins 6 caractères."},
            {"authErrorSession", "Votre session n’est plus valide. Reconnectez-vous."},
            {"authErrorForbidden", "Vous n’avez pas l’autorisation d’effectuer cette action."},
            {"offlineBlocked", "Vous êtes hors ligne. Connectez-vous pour continuer."},
            {"authErrorOffline", "Vous êtes hors ligne. Connectez-vous au réseau pour continuer."},
            {"resetAllDataHint", "Efface sur cet appareil : lavages enregistrés, lieux en cache, codes employé et session locale. Votre compte sur le serveur n’est pas supprimé."},
            {"resetAllDataConfirm", "Tout effacer sur cet appareil et recommencer depuis l’écran de mode ? Cette action est irréversible."},
            {"ownerDeleteConfirmExtra", "Retirer cette option ?"},
            {"ownerDeleteConfirmEmployee", "Retirer cet employé de la liste ?"},
            {"topService", "Service le plus vendu"}, {"topEmployee", "Employé le plus actif"},
            {"todayStats", "Aujourd’hui"}, {"myStatsWeek", "Cette semaine"}, {"statsThisMonth", "Ce mois"},
            {"onboardingStepExtras", "Options supplémentaires"}, {"onboardingStepEmployees", "Équipe"},
            {"currency", "F CFA"}, {"reportWeekPeriod", "Du {start} au {end}"},
            {"onboardingProgress", "Étape {n} sur {total}"}, {"onboardingPlaceBadge", "Lieu {i} sur {n}"},
            {"recordSuccessSync", "Enregistré sur cet appareil — synchronisation en cours…"},
            {"ownerInvalidItem", "Indiquez un nom et un prix valide (≥ 0)."},
            {"authErrorLocalDatabase", "Enregistrement local impossible (base de données). Réessayez ou utilisez « Réinitialiser toutes les données » dans les réglages."},
        };
        // The literals are UTF-8, so they go through fromUtf8 to keep accents, curly apostrophes
        // and signs such as ≥ intact. The key also serves as the row's name, which is what a
        // failure prints.
        for (const auto &[key, text] : rows) {
            QTest::newRow(key) << QString::fromUtf8(key) << QString::fromUtf8(text);
        }
    }
    void neighboursKeepTheirTexts() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        // Compared character by character: a changed accent, space or full stop fails, so a
        // deliberate rewording has to be made in the table too.
        QCOMPARE(TextCatalogue::lookup(key), text);
    }

    // Typography: curly apostrophes, one-character ellipses, ordinary spaces before ":" and "?".
    void typography() {
        // A missing key would slip through here, since an empty text contains none of the
        // forbidden characters; everyKeyHasAText is what reports it.
        for (const QString &key : kKeys) {
            const QString text = TextCatalogue::lookup(key);
            // The straight apostrophe is refused anywhere in a text: "Aujourd’hui" passes with the
            // curly one and would fail with the typewriter one.
            QVERIFY2(!text.contains(QLatin1Char('\'')), qPrintable(key));
            // Three separate dots are refused, while the single character "…" that ends the
            // recordSuccessSync text passes.
            QVERIFY2(!text.contains(QStringLiteral("...")), qPrintable(key));
            // U+00A0 and U+202F are the no-break space and its narrow form. They look like an
            // ordinary space in an editor, so a pasted text can bring them in unseen, and a search
            // for the same words typed normally would then miss it.
            QVERIFY2(!text.contains(QChar(0x00A0)) && !text.contains(QChar(0x202F)), qPrintable(key));
        }
    }
};

// Only a core application is created, as looking up texts needs no display. The moc include below
// is required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestTextCatalogue)
#include "tst_text_catalogue.moc"
