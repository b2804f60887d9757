import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Norvy

// A modal confirmation over a dimmed backdrop: title, text, right-aligned buttons.
// A click outside the panel cancels. Signals closed() or confirmed().
Popup {
    id: dialog

    property string title
    property string text
    property string cancelText: TextCatalogue.text("cancel")
    property string confirmText
    property bool alert: false
    property bool busy: false

    signal confirmed()
    signal closed()

    modal: true
    focus: true
    anchors.centerIn: T.Overlay.overlay
    width: Math.min(440, (parent ? parent.width : 440) - 2 * Theme.rem)
    padding: 1.5 * Theme.rem
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    onClosed: if (!confirmedNow) dialog.closed()

    property bool confirmedNow: false
    onAboutToShow: confirmedNow = false

    T.Overlay.modal: Rectangle { color: Qt.rgba(0.067, 0.075, 0.067, 0.45) }

    background: Rectangle { radius: Theme.cardRadius; color: Theme.white }

    contentItem: Column {
        spacing: Theme.rem
        Accessible.role: dialog.alert ? Accessible.AlertMessage : Accessible.Dialog
        Accessible.name: dialog.title
        Accessible.description: dialog.text

        Text {
            width: dialog.availableWidth
            text: dialog.title
            color: Theme.dangerDark
            font.pixelSize: 1.1 * Theme.rem
            font.weight: Font.Bold
            wrapMode: Text.WordWrap
        }
        Text {
            width: dialog.availableWidth
            text: dialog.text
            color: Theme.nearBlack
            font.pixelSize: 0.9375 * Theme.rem
            wrapMode: Text.WordWrap
        }
        Row {
            anchors.right: parent.right
            spacing: 0.75 * Theme.rem
            Button {
                text: dialog.cancelText
                enabled: !dialog.busy
                Accessible.name: text
                onClicked: dialog.close()
            }
            NorvyButton {
                text: dialog.confirmText
                danger: true
                pill: false
                busy: dialog.busy
                enabled: !dialog.busy
                onClicked: {
                    dialog.confirmedNow = true
                    dialog.confirmed()
                }
            }
        }
    }
}
