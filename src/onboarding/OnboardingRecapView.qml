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
        spacing: Theme.space
        visible: !recap.done

        TitleText { width: parent.width; text: TextCatalogue.text("onboardingRecapTitle") }
        HintText { width: parent.width; text: TextCatalogue.text("onboardingRecapSubtitle") }

        Repeater {
            model: recap.cards
            Rectangle {
                id: placeCard
                required property var modelData
                width: parent.width
                height: lines.implicitHeight + 2 * Theme.spaceM
                radius: Theme.fieldRadius
                color: Theme.white
                border.width: 1
                border.color: Theme.cardBorder

                Column {
                    id: lines
                    x: Theme.spaceM
                    y: Theme.spaceM
                    width: parent.width - 2 * Theme.spaceM
                    spacing: Theme.spaceXs

                    TitleText {
                        width: parent.width
                        text: placeCard.modelData.heading
                        font.pixelSize: Theme.leadSize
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

        ErrorLine { width: parent.width; text: recap.error }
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
        spacing: Theme.space
        visible: recap.done

        Row {
            spacing: Theme.spaceS
            Icon { name: "check-circle"; color: Theme.midTeal; size: Theme.statusIconSize; anchors.verticalCenter: parent.verticalCenter }
            TitleText {
                text: TextCatalogue.text("onboardingRecapSuccess")
                color: Theme.primary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        BodyText {
            width: parent.width
            text: TextCatalogue.text("onboardingRecapCodesIntro")
            color: Theme.label
        }
        Repeater {
            model: recap.createdPlaces
            // One line for assistive technology: the place, then its code. The code keeps its
            // room at the right; a long place name wraps in what is left.
            Item {
                id: codeLine
                required property var modelData
                objectName: "recapCodeLine"
                width: parent.width
                implicitHeight: Math.max(placeName.implicitHeight, placeCode.implicitHeight)
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.name + " — " + modelData.code
                BodyText {
                    id: placeName
                    width: parent.width - placeCode.width - Theme.spaceM
                    text: codeLine.modelData.name
                    font.weight: Font.Bold
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    Accessible.ignored: true
                }
                ValueText {
                    id: placeCode
                    objectName: "recapCode"
                    anchors.right: parent.right
                    text: codeLine.modelData.code
                    font.family: Theme.monospaceFamily
                    wrapMode: Text.NoWrap
                    Accessible.ignored: true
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
