import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Norvy

// A modal confirmation over a dimmed backdrop: title, text, right-aligned buttons.
// Signals confirmed() from the confirm button and cancelled() when it closes any other way
// (the cancel button, a click outside the panel, Escape). The screen's model keeps the open
// flag and must hear every cancel: the popup's own closed() only says that it has closed.
Popup {
    id: dialog

    property string title
    property string text
    property string cancelText: TextCatalogue.text("cancel")
    property string confirmText
    property bool alert: false
    property bool busy: false
    // The panel's widest width and its border (none by default).
    property real maxWidth: Theme.dialogWidth
    property color borderColor: "transparent"

    signal confirmed()
    signal cancelled()

    modal: true
    focus: true
    anchors.centerIn: T.Overlay.overlay
    width: Math.min(maxWidth, (parent ? parent.width : maxWidth) - 2 * Theme.space)
    padding: Theme.spaceXl
    // A running action cannot be walked away from.
    closePolicy: busy ? Popup.NoAutoClose : Popup.CloseOnPressOutside | Popup.CloseOnEscape
    onClosed: if (!confirmedNow) dialog.cancelled()

    property bool confirmedNow: false
    onAboutToShow: confirmedNow = false

    T.Overlay.modal: Rectangle { color: Theme.backdrop }

    background: Rectangle {
        radius: Theme.cardRadius
        color: Theme.white
        border.width: 1
        border.color: dialog.borderColor
    }

    contentItem: Column {
        spacing: Theme.space
        Accessible.role: dialog.alert ? Accessible.AlertMessage : Accessible.Dialog
        Accessible.name: dialog.title
        Accessible.description: dialog.text

        TitleText {
            width: dialog.availableWidth
            text: dialog.title
            color: Theme.dangerDark
            font.pixelSize: Theme.dialogTitleSize
        }
        BodyText {
            width: dialog.availableWidth
            text: dialog.text
        }
        Row {
            anchors.right: parent.right
            spacing: Theme.spaceM
            NorvyButton {
                text: dialog.cancelText
                quiet: true
                pill: false
                enabled: !dialog.busy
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
