import QtQuick
import Norvy

// Wizard step 1: the company's name.
OwnerOnboardingShell {
    id: view

    currentStep: 1
    totalSteps: company.totalSteps

    OnboardingCompanyModel { id: company }
    Component.onCompleted: company.show()

    TitleText { width: parent.width; text: TextCatalogue.text("companyTitle") }
    HintText { width: parent.width; text: TextCatalogue.text("companyHint") }
    NorvyTextField {
        objectName: "companyField"
        width: parent.width
        placeholderText: TextCatalogue.text("companyTitle")
        text: company.name
        onTextEdited: company.name = text
        onAccepted: company.submit()
    }
    ErrorLine { width: parent.width; text: company.error }
    NorvyButton {
        width: parent.width
        pill: false
        text: TextCatalogue.text("continue")
        busy: company.busy
        enabled: !company.busy
        onClicked: company.submit()
    }
}
