import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Norvy

// Create the owner's cloud account, or sign in to it.
Rectangle {
    id: view

    color: Theme.surface

    OnboardingRegisterModel { id: form }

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
            contentHeight: Math.max(height, column.implicitHeight + 2 * Theme.spaceXl)
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Item {
                width: parent.width
                height: parent.height

                Card {
                    id: column
                    width: Math.min(Theme.columnNarrow, view.width - 2 * Theme.pageSide)
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: Math.max(Theme.spaceXl, (parent.height - height) / 2)

                    Column {
                        width: parent.width
                        spacing: Theme.space

                        // The two tabs.
                        Rectangle {
                            width: parent.width
                            height: Theme.buttonHeight
                            radius: Theme.fieldRadius
                            color: Theme.surface
                            Accessible.role: Accessible.PageTabList
                            Accessible.name: form.tabsLabel

                            Row {
                                anchors.fill: parent
                                anchors.margins: 4
                                Repeater {
                                    model: [
                                        { key: "register", label: TextCatalogue.text("tabRegister") },
                                        { key: "login", label: TextCatalogue.text("tabLogin") }
                                    ]
                                    AbstractButton {
                                        id: tabButton
                                        required property var modelData
                                        readonly property bool current: form.tab === modelData.key
                                        width: parent.width / 2
                                        height: parent.height
                                        text: modelData.label
                                        Accessible.role: Accessible.PageTab
                                        Accessible.name: text
                                        Accessible.selectable: true
                                        Accessible.selected: current
                                        onClicked: form.tab = modelData.key
                                        background: Rectangle {
                                            radius: Theme.fieldRadius - 3
                                            color: tabButton.current ? Theme.white : "transparent"
                                            border.width: tabButton.current ? 1 : 0
                                            border.color: Theme.cardBorder
                                        }
                                        contentItem: Text {
                                            text: tabButton.text
                                            horizontalAlignment: Text.AlignHCenter
                                            verticalAlignment: Text.AlignVCenter
                                            color: tabButton.current ? Theme.primary : Theme.muted
                                            font.pixelSize: Theme.bodySize
                                            font.weight: tabButton.current ? Font.Bold : Font.Medium
                                        }
                                    }
                                }
                            }
                        }

                        TitleText { width: parent.width; text: form.title }

                        Column {
                            width: parent.width
                            spacing: Theme.spaceXs
                            FieldLabel {
                                width: parent.width
                                text: TextCatalogue.text("phone")
                            }
                            RowLayout {
                                width: parent.width
                                spacing: Theme.spaceS
                                NorvyComboBox {
                                    id: prefix
                                    objectName: "dialCodeChooser"
                                    Layout.preferredWidth: Theme.dialCodeWidth
                                    model: form.dialCodes
                                    currentIndex: Math.max(0, form.dialCodes.indexOf(form.dialCode))
                                    onActivated: form.dialCode = currentText
                                    Accessible.name: form.dialCodeLabel
                                }
                                NorvyTextField {
                                    id: phoneField
                                    objectName: "phoneField"
                                    Layout.fillWidth: true
                                    text: form.nationalNumber
                                    onTextEdited: form.nationalNumber = text
                                    inputMethodHints: Qt.ImhDialableCharactersOnly
                                    placeholderText: "97 00 00 00"
                                    Accessible.name: TextCatalogue.text("phone")
                                    onAccepted: form.submit()
                                }
                            }
                        }

                        // echoMode marks the field as a password for assistive technology;
                        // Accessible.passwordEdit would also blank its name.
                        LabelledField {
                            id: passwordField
                            width: parent.width
                            fieldName: "passwordField"
                            label: TextCatalogue.text("password")
                            text: form.password
                            onTextEdited: form.password = text
                            echoMode: TextInput.Password
                            inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                            onAccepted: form.submit()
                        }

                        ErrorLine { width: parent.width; text: form.error }

                        NorvyButton {
                            objectName: "submitButton"
                            width: parent.width
                            pill: false
                            text: form.submitLabel
                            busy: form.busy
                            enabled: !form.busy
                            onClicked: form.submit()
                        }

                        HintText {
                            objectName: "historyProgress"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: form.progress
                            visible: text.length > 0
                        }
                    }
                }
            }
        }
    }
}
