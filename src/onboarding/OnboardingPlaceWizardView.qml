import QtQuick
import QtQuick.Layouts
import Norvy

// Wizard steps of one place: name, services with prices, extras, team.
OwnerOnboardingShell {
    id: view

    currentStep: wizard.currentStep
    totalSteps: wizard.totalSteps
    showBack: true
    onBack: wizard.back()

    OnboardingPlaceWizardModel { id: wizard }
    Component.onCompleted: wizard.showCurrent()

    Column {
        width: parent.width
        spacing: Theme.space
        visible: wizard.ready

        Rectangle {
            width: badgeText.implicitWidth + 2 * Theme.badgePaddingX
            height: badgeText.implicitHeight + Theme.spaceS
            radius: height / 2
            color: Theme.primaryTint10
            ValueText {
                id: badgeText
                anchors.centerIn: parent
                text: wizard.badge
                font.pixelSize: Theme.smallSize
            }
        }
        TitleText { width: parent.width; text: wizard.title }
        HintText { width: parent.width; text: wizard.hint; visible: text.length > 0 }

        // Name
        LabelledField {
            width: parent.width
            visible: wizard.sub === "name"
            fieldName: "placeNameField"
            label: TextCatalogue.text("placeName")
            text: wizard.placeName
            onTextEdited: wizard.setPlaceName(text)
        }

        // Services or extras: a name and a price per row.
        Column {
            width: parent.width
            spacing: Theme.spaceS
            visible: wizard.sub === "services" || wizard.sub === "extras"

            HintText {
                visible: wizard.sub === "extras" && wizard.rows.length === 0
                text: TextCatalogue.text("noData") + " — " + TextCatalogue.text("add")
            }
            Repeater {
                model: wizard.rows
                RowLayout {
                    required property var modelData
                    required property int index
                    width: parent.width
                    spacing: Theme.spaceS
                    NorvyTextField {
                        objectName: "rowName" + index
                        Layout.fillWidth: true
                        placeholderText: TextCatalogue.text(wizard.sub === "extras" ? "extraName" : "serviceName")
                        text: modelData.name
                        onTextEdited: wizard.setRowName(index, text)
                    }
                    NorvyTextField {
                        objectName: "rowPrice" + index
                        Layout.preferredWidth: Theme.priceFieldWidth
                        placeholderText: TextCatalogue.text("price")
                        text: modelData.price
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        validator: RegularExpressionValidator { regularExpression: /-?[0-9]*([.,][0-9]*)?/ }
                        onTextEdited: wizard.setRowPrice(index, text)
                    }
                }
            }
        }

        // Team: one name per entry.
        Column {
            width: parent.width
            spacing: Theme.spaceS
            visible: wizard.sub === "employees"
            Repeater {
                model: wizard.employees
                NorvyTextField {
                    required property string modelData
                    required property int index
                    objectName: "employee" + index
                    width: parent.width
                    placeholderText: TextCatalogue.text("employeeName")
                    text: modelData
                    onTextEdited: wizard.setEmployee(index, text)
                }
            }
        }

        AddButton {
            visible: wizard.sub !== "name"
            onClicked: wizard.addRow()
        }

        ErrorLine { width: parent.width; text: wizard.error }
        NorvyButton {
            width: parent.width
            pill: false
            text: wizard.mainLabel
            onClicked: wizard.advance()
        }
    }
}
