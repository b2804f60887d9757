import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Norvy

// The services (base price, prices per vehicle type, commissions) and the extras of the
// place chosen in the header. Changes go to the cloud, then to this computer.
OwnerPageChrome {
    id: view

    tagline: TextCatalogue.text("ownerManageServicesTitle")
    allowAllPlaces: false
    mainClass: "catalogue"
    onPlaceChange: (placeId) => services.setPlace(placeId)

    OwnerServicesModel { id: services }

    BackButton { onClicked: Router.push("/owner/home") }
    TitleText { width: parent.width; text: TextCatalogue.text("ownerManageServicesTitle") }
    HintText { width: parent.width; text: TextCatalogue.text("ownerManageCatalogHint") }
    SuccessLine { width: parent.width; text: services.success }
    ErrorLine { width: parent.width; text: services.error }

    // Services
    Column {
        width: parent.width
        spacing: Theme.spaceS
        visible: services.hasPlace

        SectionLabel { width: parent.width; text: TextCatalogue.text("servicesTitle") }
        Repeater {
            model: services.services
            CatalogueRow {
                id: serviceRow
                required property int index
                required property string name
                required property string priceText
                width: parent.width

                BodyText {
                    Layout.fillWidth: true
                    text: serviceRow.name
                    elide: Text.ElideRight
                    maximumLineCount: 2
                }
                ValueText { text: serviceRow.priceText }
                IconToolButton {
                    objectName: "serviceView" + serviceRow.index
                    iconName: "eye"
                    text: TextCatalogue.text("view")
                    enabled: !services.busy
                    onClicked: services.openService(serviceRow.index, false)
                }
                IconToolButton {
                    objectName: "serviceEdit" + serviceRow.index
                    iconName: "pen"
                    text: TextCatalogue.text("edit")
                    enabled: !services.busy
                    onClicked: services.openService(serviceRow.index, true)
                }
                IconToolButton {
                    objectName: "serviceRemove" + serviceRow.index
                    iconName: "trash"
                    text: TextCatalogue.text("remove")
                    enabled: !services.busy
                    onClicked: services.askRemoveService(serviceRow.index)
                }
            }
        }
        AddButton {
            objectName: "serviceAdd"
            enabled: !services.busy
            onClicked: services.openCreate()
        }
    }

    // Extras
    Column {
        width: parent.width
        spacing: Theme.spaceS
        visible: services.hasPlace

        SectionLabel { width: parent.width; text: TextCatalogue.text("extrasTitle") }
        Repeater {
            model: services.extras
            CatalogueRow {
                id: extraRow
                required property int index
                required property string name
                required property string price
                width: parent.width

                NorvyTextField {
                    objectName: "extraName" + extraRow.index
                    Layout.fillWidth: true
                    placeholderText: TextCatalogue.text("extraName")
                    enabled: !services.busy
                    text: extraRow.name
                    onTextEdited: services.setExtraName(extraRow.index, text)
                }
                NorvyTextField {
                    objectName: "extraPrice" + extraRow.index
                    Layout.preferredWidth: Theme.priceFieldWidth
                    placeholderText: TextCatalogue.text("price")
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    enabled: !services.busy
                    text: extraRow.price
                    onTextEdited: services.setExtraPrice(extraRow.index, text)
                }
                IconToolButton {
                    objectName: "extraSave" + extraRow.index
                    iconName: "floppy-disk"
                    text: TextCatalogue.text("save")
                    enabled: !services.busy
                    onClicked: services.saveExtra(extraRow.index)
                }
                IconToolButton {
                    objectName: "extraRemove" + extraRow.index
                    iconName: "trash"
                    text: TextCatalogue.text("remove")
                    enabled: !services.busy
                    onClicked: services.askRemoveExtra(extraRow.index)
                }
            }
        }
        RowLayout {
            width: parent.width
            spacing: Theme.spaceS
            NorvyTextField {
                objectName: "newExtraName"
                Layout.fillWidth: true
                placeholderText: TextCatalogue.text("extraName")
                enabled: !services.busy
                text: services.newExtraName
                onTextEdited: services.newExtraName = text
            }
            NorvyTextField {
                objectName: "newExtraPrice"
                Layout.preferredWidth: Theme.priceFieldWidth
                placeholderText: TextCatalogue.text("price")
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                enabled: !services.busy
                text: services.newExtraPrice
                onTextEdited: services.newExtraPrice = text
            }
        }
        AddButton {
            objectName: "extraAdd"
            enabled: !services.busy
            onClicked: services.createExtra()
        }
    }

    ServiceDialog {
        parent: T.Overlay.overlay
        objectName: "createDialog"
        mode: "create"
        draft: services.createDraft
        visible: services.createOpen
        busy: services.busy
        onSubmit: services.create()
        onDismissed: services.closeCreate()
    }
    ServiceDialog {
        parent: T.Overlay.overlay
        objectName: "serviceDialog"
        mode: services.serviceEditable ? "edit" : "view"
        draft: services.serviceDraft
        visible: services.serviceOpen
        busy: services.busy
        onSubmit: services.saveService()
        onDismissed: services.closeService()
    }
    ConfirmDialog {
        parent: T.Overlay.overlay
        objectName: "removalDialog"
        title: TextCatalogue.text("ownerDeleteDialogTitle")
        text: services.removalText
        confirmText: TextCatalogue.text("remove")
        visible: services.removalOpen
        busy: services.busy
        onConfirmed: services.confirmRemoval()
        onCancelled: services.cancelRemoval()
    }
}
