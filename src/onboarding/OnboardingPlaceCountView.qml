import QtQuick
import Norvy

// Wizard step 2: how many places.
OwnerOnboardingShell {
    id: view

    currentStep: 2
    totalSteps: count.totalSteps
    showBack: true
    onBack: count.back()

    OnboardingPlaceCountModel { id: count }

    TitleText { width: parent.width; text: TextCatalogue.text("placeCountTitle") }
    HintText { width: parent.width; text: TextCatalogue.text("placeCountHint") }
    NorvyTextField {
        objectName: "placeCountField"
        width: parent.width
        text: count.value
        onTextEdited: count.value = text
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        validator: RegularExpressionValidator { regularExpression: /[0-9]*([.,][0-9]*)?/ }
        Accessible.name: TextCatalogue.text("placeCountTitle")
        onAccepted: count.submit()
    }
    ErrorLine { width: parent.width; text: count.error }
    NorvyButton {
        width: parent.width
        pill: false
        text: TextCatalogue.text("continue")
        onClicked: count.submit()
    }
}
