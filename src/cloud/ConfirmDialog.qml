import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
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
    // As tall as its text and buttons, at most the window less a margin.
    readonly property real wantedHeight: topPadding + bottomPadding + message.implicitHeight + Theme.space
                                         + buttons.implicitHeight
    height: Math.min(wantedHeight, (parent ? parent.height : wantedHeight) - 2 * Theme.space)
    padding: Theme.spaceXl
    // A running action cannot be walked away from.
    closePolicy: busy ? Popup.NoAutoClose : Popup.CloseOnPressOutside | Popup.CloseOnEscape
    onClosed: if (!confirmedNow) dialog.cancelled()

    // Set by the confirm button until its action has ended: a close while it runs is the
    // confirmation's own. A confirmation that ends with the dialog still open failed, and a
    // later close is a cancel again.
    property bool confirmedNow: false
    onAboutToShow: confirmedNow = false
    onBusyChanged: if (!busy && opened) confirmedNow = false

    T.Overlay.modal: Rectangle { color: Theme.backdrop }

    background: Rectangle {
        radius: Theme.cardRadius
        color: Theme.white
        border.width: 1
        border.color: dialog.borderColor
    }

    // The title and text scroll when the window is too low for them (with a visible bar);
    // the buttons stay under them, in view.
    contentItem: ColumnLayout {
        spacing: Theme.space
        Accessible.role: dialog.alert ? Accessible.AlertMessage : Accessible.Dialog
        Accessible.name: dialog.title
        Accessible.description: dialog.text

        Flickable {
            id: bodyArea
            objectName: "dialogBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: message.implicitHeight
            contentHeight: message.implicitHeight
            contentWidth: width
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: bodyArea.contentHeight > bodyArea.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            Column {
                id: message
                width: bodyArea.width
                spacing: Theme.space
                TitleText {
                    width: parent.width
                    text: dialog.title
                    color: Theme.dangerDark
                    font.pixelSize: Theme.baseSize
                }
                BodyText {
                    width: parent.width
                    text: dialog.text
                }
            }
        }
        Row {
            id: buttons
            Layout.alignment: Qt.AlignRight
            spacing: Theme.spaceM
            NorvyButton {
                text: dialog.cancelText
                quiet: true
                onSurface: true
                pill: false
                enabled: !dialog.busy
                onClicked: dialog.close()
            }
            NorvyButton {
                text: dialog.confirmText
                solidDanger: true
                pill: false
                busy: dialog.busy
                enabled: !dialog.busy
                onClicked: {
                    dialog.confirmedNow = true
                    dialog.confirmed()
                    if (!dialog.busy && dialog.opened)
                        dialog.confirmedNow = false
                }
            }
        }
    }
}
