import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Norvy

// Copies the catalogue of one place into another: the two places, what would be added, then
// Copier. The model decides and reports; this dialog binds.
Popup {
    id: dialog

    modal: true
    focus: true
    anchors.centerIn: T.Overlay.overlay
    width: Math.min(Theme.serviceDialogWidth, (parent ? parent.width : Theme.serviceDialogWidth) - 2 * Theme.space)
    height: Math.min(implicitHeight, (parent ? parent.height : implicitHeight) - 2 * Theme.space)
    padding: Theme.spaceXl
    closePolicy: copy.busy ? Popup.NoAutoClose : Popup.CloseOnPressOutside | Popup.CloseOnEscape
    onAboutToShow: copy.load()

    CatalogueCopyModel { id: copy }

    T.Overlay.modal: Rectangle { color: Theme.backdrop }
    background: Rectangle { radius: Theme.cardRadius; color: Theme.white }

    // The body scrolls when the window is too low; the buttons stay under it, in view.
    contentItem: ColumnLayout {
        spacing: Theme.space

        Flickable {
            id: bodyArea
            objectName: "dialogBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: body.implicitHeight
            contentHeight: body.implicitHeight
            contentWidth: width
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: bodyArea.contentHeight > bodyArea.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            Column {
                id: body
                width: bodyArea.width - Theme.spaceM
                spacing: Theme.space
                topPadding: Theme.spaceXs
                bottomPadding: Theme.spaceXs
                Accessible.role: Accessible.Dialog
                Accessible.name: title.text

                TitleText {
                    id: title
                    width: parent.width
                    font.pixelSize: Theme.dialogTitleSize
                    text: TextCatalogue.text("copyCatalogueTitle")
                }
                HintText { width: parent.width; text: TextCatalogue.text("copyCatalogueHint") }
                LabelledChoice {
                    width: parent.width
                    choiceName: "copySource"
                    label: TextCatalogue.text("copyFrom")
                    model: copy.places
                    currentIndex: copy.sourceIndex
                    enabled: !copy.busy
                    onActivated: (index) => copy.sourceIndex = index
                }
                LabelledChoice {
                    width: parent.width
                    choiceName: "copyTarget"
                    label: TextCatalogue.text("copyTo")
                    model: copy.places
                    currentIndex: copy.targetIndex
                    enabled: !copy.busy
                    onActivated: (index) => copy.targetIndex = index
                }
                BodyText {
                    objectName: "copySummary"
                    visible: text.length > 0
                    width: parent.width
                    text: copy.summary
                    font.weight: Font.Medium
                }
                HintText {
                    objectName: "copyDetails"
                    visible: text.length > 0
                    width: parent.width
                    text: copy.details
                }
                SuccessLine { objectName: "copySuccess"; width: parent.width; text: copy.success }
                ErrorLine { objectName: "copyError"; width: parent.width; text: copy.error }
            }
        }

        Row {
            Layout.alignment: Qt.AlignRight
            spacing: Theme.spaceM
            NorvyButton {
                text: TextCatalogue.text("close")
                quiet: true
                pill: false
                enabled: !copy.busy
                onClicked: dialog.close()
            }
            NorvyButton {
                objectName: "copySend"
                text: TextCatalogue.text("copySend")
                pill: false
                busy: copy.busy
                enabled: !copy.busy && copy.canSend
                onClicked: copy.send()
            }
        }
    }
}
