import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Norvy

// The dialog of one service: "create" (Ajouter), "edit" (Enregistrer) or "view" (every
// field disabled, only Fermer). submit() asks for the save; dismissed() tells that it closed
// any other way than by the model (Annuler, Fermer, the backdrop, Escape).
Popup {
    id: dialog

    property ServiceDraft draft
    property string mode: "create"
    property bool busy: false
    readonly property bool editable: mode !== "view"
    readonly property bool fieldsEnabled: editable && !busy

    signal submit()
    signal dismissed()

    modal: true
    focus: true
    anchors.centerIn: T.Overlay.overlay
    width: Math.min(Theme.serviceDialogWidth, (parent ? parent.width : Theme.serviceDialogWidth) - 2 * Theme.space)
    height: Math.min(implicitHeight, (parent ? parent.height : implicitHeight) - 2 * Theme.space)
    padding: Theme.spaceXl
    closePolicy: busy ? Popup.NoAutoClose : Popup.CloseOnPressOutside | Popup.CloseOnEscape
    onClosed: dialog.dismissed()

    T.Overlay.modal: Rectangle { color: Theme.backdrop }
    background: Rectangle { radius: Theme.cardRadius; color: Theme.white }

    // The fields scroll, with a visible bar when they are taller than the room; the buttons
    // stay under them, in view.
    contentItem: ColumnLayout {
        spacing: Theme.space

        Flickable {
            id: fieldsArea
            objectName: "dialogBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: body.implicitHeight
            contentHeight: body.implicitHeight
            contentWidth: width
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: fieldsArea.contentHeight > fieldsArea.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            Column {
                id: body
                // A gutter on the right for the scroll bar, clear of the fields.
                width: fieldsArea.width - Theme.spaceM
                spacing: Theme.space
                // Room for the fields' focus rings inside the clipped area.
                topPadding: Theme.spaceXs
                bottomPadding: Theme.spaceXs
                Accessible.role: Accessible.Dialog
                Accessible.name: title.text

                TitleText {
                    id: title
                    width: parent.width
                    font.pixelSize: Theme.dialogTitleSize
                    text: dialog.mode === "create" ? TextCatalogue.text("add") + " — " + TextCatalogue.text("serviceName")
                        : TextCatalogue.text(dialog.mode === "edit" ? "serviceEditTitle" : "serviceViewTitle")
                }
                LabelledField {
                    id: nameField
                    width: parent.width
                    fieldName: "serviceNameField"
                    label: TextCatalogue.text("serviceName")
                    placeholderText: TextCatalogue.text("serviceName")
                    enabled: dialog.fieldsEnabled
                    text: dialog.draft ? dialog.draft.name : ""
                    onTextEdited: dialog.draft.name = nameField.text
                }
                LabelledField {
                    id: priceField
                    width: parent.width
                    fieldName: "servicePriceField"
                    label: TextCatalogue.text("price") + " (" + TextCatalogue.text("currency") + ")"
                    placeholderText: TextCatalogue.text("price")
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    enabled: dialog.fieldsEnabled
                    text: dialog.draft ? dialog.draft.price : ""
                    onTextEdited: dialog.draft.price = priceField.text
                }

                HintText { width: parent.width; text: TextCatalogue.text("servicePerTypeHint") }
                Repeater {
                    model: dialog.draft ? dialog.draft.prices : null
                    RowLayout {
                        id: priceRow
                        required property int index
                        required property string name
                        required property string text
                        width: body.width
                        spacing: Theme.spaceS
                        BodyText {
                            Layout.fillWidth: true
                            text: priceRow.name
                            elide: Text.ElideRight
                        }
                        NorvyTextField {
                            objectName: "typePrice" + priceRow.index
                            Layout.preferredWidth: Theme.priceFieldWidth
                            placeholderText: TextCatalogue.text("price")
                            Accessible.name: TextCatalogue.text("price") + " " + priceRow.name
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            enabled: dialog.fieldsEnabled
                            text: priceRow.text
                            onTextEdited: dialog.draft.setTypePrice(priceRow.index, text)
                        }
                    }
                }

                HintText { width: parent.width; text: TextCatalogue.text("serviceCommissionsHint") }
                Repeater {
                    model: dialog.draft ? dialog.draft.commissions : null
                    RowLayout {
                        id: commission
                        required property int index
                        required property string percent
                        required property int typeIndex
                        required property bool removedType
                        required property string typeLabel
                        width: body.width
                        spacing: Theme.spaceS
                        NorvyTextField {
                            objectName: "commissionPercent" + commission.index
                            Layout.preferredWidth: Theme.percentFieldWidth
                            placeholderText: "%"
                            Accessible.name: "% " + commission.typeLabel
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            enabled: dialog.fieldsEnabled && !commission.removedType
                            text: commission.percent
                            onTextEdited: dialog.draft.setCommissionPercent(commission.index, text)
                        }
                        NorvyComboBox {
                            objectName: "commissionType" + commission.index
                            visible: !commission.removedType
                            Layout.fillWidth: true
                            model: dialog.draft.vehicleTypeChoices
                            textRole: "label"
                            currentIndex: commission.typeIndex
                            enabled: dialog.fieldsEnabled
                            Accessible.name: TextCatalogue.text("vehicleType")
                            onActivated: (choice) => dialog.draft.chooseCommissionType(commission.index, choice)
                        }
                        BodyText {
                            visible: commission.removedType
                            Layout.fillWidth: true
                            text: commission.typeLabel
                            color: Theme.muted
                            font.italic: true
                        }
                        IconToolButton {
                            objectName: "commissionRemove" + commission.index
                            visible: dialog.editable
                            iconName: "trash"
                            text: TextCatalogue.text("remove")
                            enabled: !dialog.busy
                            onClicked: dialog.draft.removeCommission(commission.index)
                        }
                    }
                }
                AddButton {
                    objectName: "addCommission"
                    visible: dialog.editable
                    enabled: !dialog.busy
                    onClicked: dialog.draft.addCommission()
                }
            }
        }

        Row {
            Layout.alignment: Qt.AlignRight
            spacing: Theme.spaceM
            NorvyButton {
                text: TextCatalogue.text(dialog.editable ? "cancel" : "close")
                quiet: true
                pill: false
                enabled: !dialog.busy
                onClicked: dialog.close()
            }
            NorvyButton {
                objectName: "serviceSubmit"
                visible: dialog.editable
                text: TextCatalogue.text(dialog.mode === "create" ? "add" : "save")
                pill: false
                busy: dialog.busy
                enabled: !dialog.busy
                onClicked: dialog.submit()
            }
        }
    }
}
