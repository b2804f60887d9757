import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Norvy

// A name-only list of the place chosen in the header, employees or vehicle types as `kind`
// says. Changes go to the cloud, then to this computer.
OwnerPageChrome {
    id: view

    property alias kind: items.kind

    tagline: items.title
    allowAllPlaces: false
    mainClass: "catalogue"
    onPlaceChange: (placeId) => items.setPlace(placeId)

    NamedItemsModel { id: items }

    BackButton { onClicked: Router.push("/owner/home") }
    TitleText { width: parent.width; text: items.title }
    HintText { width: parent.width; text: TextCatalogue.text("ownerManageCatalogHint") }
    SuccessLine { width: parent.width; text: items.success }
    ErrorLine { width: parent.width; text: items.error }

    Column {
        width: parent.width
        spacing: Theme.spaceS
        visible: items.hasPlace

        SectionLabel { width: parent.width; text: items.heading }
        Repeater {
            model: items.items
            CatalogueRow {
                id: itemRow
                required property int index
                required property string name
                width: parent.width

                NorvyTextField {
                    objectName: "itemName" + itemRow.index
                    Layout.fillWidth: true
                    placeholderText: items.placeholder
                    enabled: !items.busy
                    text: itemRow.name
                    onTextEdited: items.setName(itemRow.index, text)
                }
                IconToolButton {
                    objectName: "itemSave" + itemRow.index
                    iconName: "floppy-disk"
                    text: TextCatalogue.text("save")
                    enabled: !items.busy
                    onClicked: items.rename(itemRow.index)
                }
                IconToolButton {
                    objectName: "itemRemove" + itemRow.index
                    iconName: "trash"
                    text: TextCatalogue.text("remove")
                    enabled: !items.busy
                    onClicked: items.askRemove(itemRow.index)
                }
            }
        }
        NorvyTextField {
            objectName: "newItemName"
            width: parent.width
            placeholderText: items.placeholder
            enabled: !items.busy
            text: items.newName
            onTextEdited: items.newName = text
        }
        AddButton {
            objectName: "itemAdd"
            enabled: !items.busy
            onClicked: items.create()
        }
    }

    ConfirmDialog {
        parent: T.Overlay.overlay
        objectName: "removalDialog"
        title: TextCatalogue.text("ownerDeleteDialogTitle")
        text: items.confirmText
        confirmText: TextCatalogue.text("remove")
        visible: items.removalOpen
        busy: items.busy
        onConfirmed: items.confirmRemoval()
        onCancelled: items.cancelRemoval()
    }
}
