import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Norvy

// One service's base price changed in every place that has it: the service, the new price,
// each place's old → new price, then Appliquer. The model decides and reports.
Popup {
    id: dialog

    modal: true
    focus: true
    anchors.centerIn: T.Overlay.overlay
    width: Math.min(Theme.serviceDialogWidth, (parent ? parent.width : Theme.serviceDialogWidth) - 2 * Theme.space)
    height: Math.min(implicitHeight, (parent ? parent.height : implicitHeight) - 2 * Theme.space)
    padding: Theme.spaceXl
    closePolicy: prices.busy ? Popup.NoAutoClose : Popup.CloseOnPressOutside | Popup.CloseOnEscape
    onAboutToShow: prices.load()

    ServicePriceModel { id: prices }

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
                    text: TextCatalogue.text("priceChangeTitle")
                }
                HintText { width: parent.width; text: TextCatalogue.text("priceChangeHint") }
                LabelledChoice {
                    width: parent.width
                    choiceName: "priceService"
                    label: TextCatalogue.text("serviceName")
                    model: prices.names
                    currentIndex: prices.nameIndex
                    enabled: !prices.busy
                    onActivated: (index) => prices.nameIndex = index
                }
                LabelledField {
                    id: priceField
                    width: parent.width
                    fieldName: "priceNewPrice"
                    label: TextCatalogue.text("priceChangeNewPrice")
                    placeholderText: TextCatalogue.text("price")
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    enabled: !prices.busy
                    text: prices.newPrice
                    onTextEdited: prices.newPrice = priceField.text
                    onAccepted: prices.send()
                }
                Repeater {
                    model: prices.lines
                    BodyText {
                        required property string label
                        width: body.width
                        text: label
                    }
                }
                HintText {
                    objectName: "priceNote"
                    visible: text.length > 0
                    width: parent.width
                    text: prices.note
                }
                SuccessLine { objectName: "priceSuccess"; width: parent.width; text: prices.success }
                ErrorLine { objectName: "priceError"; width: parent.width; text: prices.error }
            }
        }

        Row {
            Layout.alignment: Qt.AlignRight
            spacing: Theme.spaceM
            NorvyButton {
                text: TextCatalogue.text("close")
                quiet: true
                pill: false
                enabled: !prices.busy
                onClicked: dialog.close()
            }
            NorvyButton {
                objectName: "priceSend"
                text: TextCatalogue.text("priceChangeApply")
                pill: false
                busy: prices.busy
                enabled: !prices.busy && prices.canSend
                onClicked: prices.send()
            }
        }
    }
}
