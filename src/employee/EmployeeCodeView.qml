import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Norvy

// The place code: the staff type the code of their station and the device is linked to it.
Rectangle {
    id: view

    color: Theme.entryBackground

    EmployeeCodeModel { id: link }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        NorvyHeader {
            Layout.fillWidth: true
            tagline: TextCatalogue.text("taglineDefault")
            actions: [ OnboardingHeaderActions {} ]
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: Math.max(height, card.implicitHeight + 2 * Theme.spaceXl)
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Item {
                width: parent.width
                height: parent.height

                Card {
                    id: card
                    // A column of at most 480 px with its side padding, the card at most 400 px.
                    width: Math.min(Theme.codeCardWidth,
                                    Math.min(Theme.codeColumnWidth, view.width) - 2 * Theme.pageSide)
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: Math.max(Theme.spaceXl, (parent.height - height) / 2)
                    radius: Theme.entryCardRadius
                    borderColor: Theme.entryCardBorder

                    Column {
                        width: parent.width
                        spacing: Theme.space

                        TitleText {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: TextCatalogue.text("employeeCodeTitle")
                        }
                        BodyText {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            color: Theme.codeHint
                            font.pixelSize: Theme.labelSize
                            text: TextCatalogue.text("employeeCodeHint")
                        }

                        Column {
                            width: parent.width
                            spacing: Theme.spaceXs
                            FieldLabel {
                                width: parent.width
                                font.pixelSize: Theme.hintSize
                                font.weight: Font.DemiBold
                                text: TextCatalogue.text("employeeCodeFieldLabel")
                            }
                            NorvyTextField {
                                id: codeField
                                objectName: "placeCodeField"
                                width: parent.width
                                text: link.code
                                onTextEdited: link.code = text
                                // Drawn in capitals, sent as typed.
                                font.capitalization: Font.AllUppercase
                                font.pixelSize: Theme.baseSize
                                // The example shown while empty is spaced a little wider.
                                font.letterSpacing: (text.length > 0 ? 0.04 : 0.06) * Theme.baseSize
                                ringWidth: 3
                                ringColor: Theme.codeFocusRing
                                placeholderText: TextCatalogue.text("employeeCodeExample")
                                placeholderTextColor: Theme.codePlaceholder
                                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                                Accessible.name: TextCatalogue.text("employeeCodeFieldLabel")
                                Accessible.description: placeholderText
                                onAccepted: link.submit()
                            }
                        }

                        LabelledField {
                            width: parent.width
                            fieldName: "tillNameField"
                            label: TextCatalogue.text("tillNameLabel")
                            placeholderText: TextCatalogue.text("tillNameExample")
                            text: link.tillName
                            onTextEdited: link.tillName = text
                            onAccepted: link.submit()
                        }

                        // The failure, announced to assistive technology as an alert.
                        Rectangle {
                            objectName: "placeCodeAlert"
                            visible: link.error.length > 0
                            width: parent.width
                            implicitHeight: alertText.implicitHeight + 2 * Theme.spaceM
                            radius: Theme.fieldRadius
                            color: Theme.alertBackground
                            border.width: 1
                            border.color: Theme.alertBorder
                            Accessible.role: Accessible.AlertMessage
                            Accessible.name: link.error

                            Text {
                                id: alertText
                                anchors.centerIn: parent
                                width: parent.width - 2 * Theme.spaceM
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.WordWrap
                                text: link.error
                                color: Theme.dangerDark
                                font.pixelSize: Theme.labelSize
                                font.weight: Font.Medium
                                Accessible.ignored: true
                            }
                        }

                        NorvyButton {
                            objectName: "linkPlaceButton"
                            width: parent.width
                            text: TextCatalogue.text("linkPlace")
                            busy: link.busy
                            enabled: !link.busy
                            onClicked: link.submit()
                        }

                        HintText {
                            objectName: "historyProgress"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: link.progress
                            visible: text.length > 0
                        }

                        AbstractButton {
                            id: backToChoice
                            anchors.horizontalCenter: parent.horizontalCenter
                            implicitHeight: Theme.linkHeight
                            implicitWidth: backLabel.implicitWidth
                            hoverEnabled: true
                            text: TextCatalogue.text("employeeCodeBackToChoice")
                            Accessible.role: Accessible.Link
                            Accessible.name: text
                            onClicked: Router.push("/mode")
                            background: Item {}
                            contentItem: Text {
                                id: backLabel
                                text: backToChoice.text
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                color: backToChoice.hovered ? Theme.primary : Theme.midTeal
                                font.pixelSize: Theme.labelSize
                                font.weight: Font.DemiBold
                            }
                        }
                    }
                }
            }
        }
    }
}
