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
            contentHeight: Math.max(height, column.implicitHeight + 3 * Theme.rem)
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Item {
                width: parent.width
                height: parent.height

                Card {
                    id: column
                    width: Math.min(440, view.width - 2.5 * Theme.rem)
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: Math.max(1.5 * Theme.rem, (parent.height - height) / 2)

                    Column {
                        width: parent.width
                        spacing: Theme.rem

                        // The two tabs.
                        Rectangle {
                            width: parent.width
                            height: 2.75 * Theme.rem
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
                                            font.pixelSize: 0.9375 * Theme.rem
                                            font.weight: tabButton.current ? Font.Bold : Font.Medium
                                        }
                                    }
                                }
                            }
                        }

                        TitleText { width: parent.width; text: form.title }

                        Column {
                            width: parent.width
                            spacing: 0.35 * Theme.rem
                            Text {
                                text: TextCatalogue.text("phone")
                                color: Theme.label
                                font.pixelSize: 0.875 * Theme.rem
                                font.weight: Font.Medium
                            }
                            RowLayout {
                                width: parent.width
                                spacing: 0.5 * Theme.rem
                                NorvyComboBox {
                                    id: prefix
                                    Layout.preferredWidth: 6.5 * Theme.rem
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

                        Column {
                            width: parent.width
                            spacing: 0.35 * Theme.rem
                            Text {
                                text: TextCatalogue.text("password")
                                color: Theme.label
                                font.pixelSize: 0.875 * Theme.rem
                                font.weight: Font.Medium
                            }
                            NorvyTextField {
                                id: passwordField
                                objectName: "passwordField"
                                width: parent.width
                                text: form.password
                                onTextEdited: form.password = text
                                echoMode: TextInput.Password
                                inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                Accessible.name: TextCatalogue.text("password")
                                Accessible.passwordEdit: true
                                onAccepted: form.submit()
                            }
                        }

                        FormError { width: parent.width; text: form.error }

                        NorvyButton {
                            objectName: "submitButton"
                            width: parent.width
                            pill: false
                            text: form.submitLabel
                            busy: form.busy
                            enabled: !form.busy
                            onClicked: form.submit()
                        }
                    }
                }
            }
        }
    }
}
