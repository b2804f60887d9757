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
        spacing: Theme.rem
        visible: wizard.ready

        Rectangle {
            width: badgeText.implicitWidth + 1.25 * Theme.rem
            height: badgeText.implicitHeight + 0.5 * Theme.rem
            radius: height / 2
            color: Qt.rgba(0.047, 0.431, 0.333, 0.1)
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: wizard.badge
                color: Theme.primary
                font.pixelSize: 0.75 * Theme.rem
                font.weight: Font.Bold
            }
        }
        TitleText { width: parent.width; text: wizard.title }
        HintText { width: parent.width; text: wizard.hint; visible: text.length > 0 }

        // Name
        Column {
            width: parent.width
            spacing: 0.35 * Theme.rem
            visible: wizard.sub === "name"
            Text {
                text: TextCatalogue.text("placeName")
                color: Theme.label
                font.pixelSize: 0.875 * Theme.rem
                font.weight: Font.Medium
            }
            NorvyTextField {
                objectName: "placeNameField"
                width: parent.width
                text: wizard.placeName
                onTextEdited: wizard.setPlaceName(text)
                Accessible.name: TextCatalogue.text("placeName")
            }
        }

        // Services or extras: a name and a price per row.
        Column {
            width: parent.width
            spacing: 0.5 * Theme.rem
            visible: wizard.sub === "services" || wizard.sub === "extras"

            MutedText {
                visible: wizard.sub === "extras" && wizard.rows.length === 0
                text: TextCatalogue.text("noData") + " — " + TextCatalogue.text("add")
                font.pixelSize: Theme.hintSize
            }
            Repeater {
                model: wizard.rows
                RowLayout {
                    required property var modelData
                    required property int index
                    width: parent.width
                    spacing: 0.5 * Theme.rem
                    NorvyTextField {
                        objectName: "rowName" + index
                        Layout.fillWidth: true
                        placeholderText: TextCatalogue.text(wizard.sub === "extras" ? "extraName" : "serviceName")
                        text: modelData.name
                        onTextEdited: wizard.setRowName(index, text)
                    }
                    NorvyTextField {
                        objectName: "rowPrice" + index
                        Layout.preferredWidth: 7 * Theme.rem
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
            spacing: 0.5 * Theme.rem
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

        FormError { width: parent.width; text: wizard.error }
        NorvyButton {
            width: parent.width
            pill: false
            text: wizard.mainLabel
            onClicked: wizard.advance()
        }
    }
}
