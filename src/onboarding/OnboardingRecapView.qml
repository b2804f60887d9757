import QtQuick
import Norvy

// Wizard's last step: review everything, provision it, then show the employee codes.
OwnerOnboardingShell {
    id: view

    currentStep: recap.totalSteps
    totalSteps: recap.totalSteps
    showBack: !recap.done
    onBack: recap.back()

    OnboardingRecapModel { id: recap }
    Component.onCompleted: recap.show()

    // Review
    Column {
        width: parent.width
        spacing: Theme.rem
        visible: !recap.done

        TitleText { width: parent.width; text: TextCatalogue.text("onboardingRecapTitle") }
        HintText { width: parent.width; text: TextCatalogue.text("onboardingRecapSubtitle") }

        Repeater {
            model: recap.cards
            Rectangle {
                id: placeCard
                required property var modelData
                width: parent.width
                height: lines.implicitHeight + 1.5 * Theme.rem
                radius: Theme.fieldRadius
                color: Theme.white
                border.width: 1
                border.color: Theme.cardBorder

                Column {
                    id: lines
                    x: 0.75 * Theme.rem
                    y: 0.75 * Theme.rem
                    width: parent.width - 1.5 * Theme.rem
                    spacing: 0.3 * Theme.rem

                    Text {
                        width: parent.width
                        text: placeCard.modelData.heading
                        color: Theme.nearBlack
                        font.pixelSize: 1.0625 * Theme.rem
                        font.weight: Font.Bold
                        wrapMode: Text.WordWrap
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    RecapSection { label: TextCatalogue.text("servicesTitle"); lines: placeCard.modelData.services }
                    RecapSection {
                        visible: placeCard.modelData.extras.length > 0
                        label: TextCatalogue.text("extrasTitle")
                        lines: placeCard.modelData.extras
                    }
                    RecapSection { label: TextCatalogue.text("employeesTitle"); lines: placeCard.modelData.employees }
                }
            }
        }

        FormError { width: parent.width; text: recap.error }
        NorvyButton {
            width: parent.width
            pill: false
            text: TextCatalogue.text("onboardingConfirmSave")
            busy: recap.busy
            enabled: !recap.busy
            onClicked: recap.confirm()
        }
    }

    // Done: the codes employees type on their station's computer.
    Column {
        width: parent.width
        spacing: Theme.rem
        visible: recap.done

        Row {
            spacing: 0.5 * Theme.rem
            Icon { name: "check-circle"; color: Theme.midTeal; size: 1.2 * Theme.rem; anchors.verticalCenter: parent.verticalCenter }
            TitleText {
                text: TextCatalogue.text("onboardingRecapSuccess")
                color: Theme.primary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Text {
            width: parent.width
            text: TextCatalogue.text("onboardingRecapCodesIntro")
            color: Theme.label
            font.pixelSize: 0.9375 * Theme.rem
            wrapMode: Text.WordWrap
        }
        Repeater {
            model: recap.createdPlaces
            Row {
                required property var modelData
                spacing: 0
                Text {
                    text: modelData.name
                    color: Theme.nearBlack
                    font.pixelSize: 0.9375 * Theme.rem
                    font.weight: Font.Bold
                }
                Text {
                    text: " — "
                    color: Theme.nearBlack
                    font.pixelSize: 0.9375 * Theme.rem
                }
                Text {
                    text: modelData.code
                    color: Theme.primary
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 0.9375 * Theme.rem
                    font.weight: Font.Bold
                }
            }
        }
        NorvyButton {
            width: parent.width
            pill: false
            text: TextCatalogue.text("onboardingOpenHome")
            onClicked: recap.openHome()
        }
    }
}
