import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Norvy

// The owner's places: rename each, read, copy and renew its code for employees, see the
// computers linked to it and withdraw one, add a place.
OwnerPageChrome {
    id: view

    tagline: TextCatalogue.text("menuManagePlaces")
    allowAllPlaces: true // every place is listed here; the frame's choice changes nothing
    mainClass: "catalogue"

    OwnerPlacesModel {
        id: places
        onPlacesSaved: view.reloadPlaces()
    }
    Component.onCompleted: places.load()

    BackButton { onClicked: Router.push("/owner/home") }
    TitleText { width: parent.width; text: TextCatalogue.text("ownerManagePlacesTitle") }
    HintText { width: parent.width; text: TextCatalogue.text("ownerPlacesUniqueCodeHint") }
    BodyText {
        width: parent.width
        text: TextCatalogue.text("ownerManageCatalogHint")
        color: Theme.note
        font.pixelSize: Theme.smallSize
    }
    // An action's outcome shows at the top: the page scrolls up to it, wherever the action was.
    SuccessLine {
        id: successLine
        objectName: "placesSuccess"
        width: parent.width
        text: places.success
        onTextChanged: if (text.length > 0) Qt.callLater(() => view.revealSpan(successLine, errorLine.visible ? errorLine : successLine))
    }
    ErrorLine {
        id: errorLine
        objectName: "placesError"
        width: parent.width
        text: places.error
        onTextChanged: if (text.length > 0) Qt.callLater(() => view.revealSpan(successLine.visible ? successLine : errorLine, errorLine))
    }

    SectionLabel { width: parent.width; text: TextCatalogue.text("ownerPlacesListSection") }
    MutedText {
        visible: places.places.count === 0
        width: parent.width
        text: TextCatalogue.text("noData")
    }
    Repeater {
        model: places.places
        Card {
            id: card
            required property var model
            width: parent.width
            implicitHeight: cardBody.implicitHeight + 2 * padding

            Column {
                id: cardBody
                width: parent.width
                spacing: Theme.spaceM

                RowLayout {
                    width: parent.width
                    spacing: Theme.spaceS
                    NorvyTextField {
                        objectName: "placeName" + card.model.id
                        Layout.fillWidth: true
                        text: card.model.editName
                        enabled: !places.busy
                        Accessible.name: TextCatalogue.text("placeName")
                        onTextEdited: places.setEditName(card.model.id, text)
                        onAccepted: places.rename(card.model.id)
                    }
                    IconToolButton {
                        objectName: "placeSave" + card.model.id
                        text: TextCatalogue.text("save")
                        iconName: "floppy-disk"
                        enabled: !places.busy && card.model.linked
                        onClicked: places.rename(card.model.id)
                    }
                }
                Rectangle { width: parent.width; height: 1; color: Theme.divider }
                SectionLabel {
                    width: parent.width
                    text: TextCatalogue.text("placeCodeLabel")
                    font.pixelSize: Theme.cardLabelSize
                    Accessible.role: Accessible.StaticText
                }
                RowLayout {
                    width: parent.width
                    spacing: Theme.spaceS
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: Theme.fieldHeight
                        radius: Theme.fieldRadius
                        color: Theme.primaryWash8
                        border.width: 1
                        border.color: Theme.primaryTint22
                        Text {
                            objectName: "placeCode" + card.model.id
                            anchors.fill: parent
                            anchors.leftMargin: Theme.fieldPaddingX
                            anchors.rightMargin: Theme.fieldPaddingX
                            verticalAlignment: Text.AlignVCenter
                            text: card.model.code
                            elide: Text.ElideRight
                            color: Theme.primary
                            font.family: Theme.monospaceFamily
                            font.pixelSize: Theme.leadSize
                            font.weight: Font.Bold
                            font.letterSpacing: Theme.sectionLetterSpacing
                            Accessible.role: Accessible.StaticText
                            Accessible.name: TextCatalogue.text("placeCodeLabel") + " : " + text
                        }
                    }
                    IconToolButton {
                        objectName: "placeCopy" + card.model.id
                        text: TextCatalogue.text("copyPlaceCode")
                        iconName: "copy"
                        enabled: !places.busy && card.model.copyable
                        onClicked: places.copyCode(card.model.id)
                    }
                    IconToolButton {
                        objectName: "placeRenew" + card.model.id
                        text: TextCatalogue.text("renewPlaceCode")
                        iconName: "arrows-rotate"
                        enabled: !places.busy && card.model.linked
                        onClicked: places.askRenew(card.model.id)
                    }
                }

                SectionLabel {
                    width: parent.width
                    visible: card.model.linked
                    text: TextCatalogue.text("linkedComputersLabel")
                    font.pixelSize: Theme.cardLabelSize
                    Accessible.role: Accessible.StaticText
                }
                MutedText {
                    objectName: "placeComputersNote" + card.model.id
                    width: parent.width
                    visible: card.model.linked && text.length > 0
                    text: card.model.computersNote
                    font.pixelSize: Theme.smallSize
                }
                Repeater {
                    model: places.computersOf(card.model.id)
                    RowLayout {
                        id: computer
                        required property var model
                        width: parent.width
                        spacing: Theme.spaceS
                        Column {
                            Layout.fillWidth: true
                            BodyText {
                                width: parent.width
                                text: computer.model.tillName
                                elide: Text.ElideRight
                                wrapMode: Text.NoWrap
                                font.weight: Font.DemiBold
                            }
                            MutedText {
                                width: parent.width
                                visible: text.length > 0
                                text: computer.model.lastSeen
                                elide: Text.ElideRight
                                wrapMode: Text.NoWrap
                                font.pixelSize: Theme.smallSize
                            }
                        }
                        NorvyButton {
                            objectName: "computerWithdraw" + computer.model.id
                            text: TextCatalogue.text("withdrawComputer")
                            danger: true
                            pill: false
                            enabled: !places.busy
                            Accessible.name: computer.model.withdrawName
                            onClicked: places.askWithdraw(card.model.id, computer.model.id)
                        }
                    }
                }
            }
        }
    }

    // Catalogue work across places, each in its own dialog.
    Flow {
        width: parent.width
        spacing: Theme.spaceS
        NorvyButton {
            objectName: "copyCatalogueOpen"
            text: TextCatalogue.text("copyCatalogueAction")
            iconName: "copy"
            quiet: true
            pill: false
            enabled: !places.busy
            onClicked: copyDialog.open()
        }
        NorvyButton {
            objectName: "priceChangeOpen"
            text: TextCatalogue.text("priceChangeAction")
            iconName: "price-tags"
            quiet: true
            pill: false
            enabled: !places.busy
            onClicked: priceDialog.open()
        }
    }
    CatalogueCopyDialog { id: copyDialog; parent: T.Overlay.overlay; objectName: "copyDialog" }
    ServicePriceDialog { id: priceDialog; parent: T.Overlay.overlay; objectName: "priceDialog" }

    TitleText {
        width: parent.width
        topPadding: Theme.spaceS
        text: TextCatalogue.text("ownerAddPlaceSection")
        font.pixelSize: Theme.leadSize
    }
    RowLayout {
        width: parent.width
        spacing: Theme.spaceS
        NorvyTextField {
            objectName: "newPlaceField"
            Layout.fillWidth: true
            text: places.newName
            placeholderText: TextCatalogue.text("placeName")
            enabled: !places.busy
            onTextEdited: places.newName = text
            onAccepted: places.add()
        }
        NorvyButton {
            text: TextCatalogue.text("add")
            iconName: "plus"
            pill: false
            busy: places.busy
            enabled: !places.busy
            onClicked: places.add()
        }
    }

    ConfirmDialog {
        parent: T.Overlay.overlay
        objectName: "renewCodeDialog"
        title: places.renewTitle
        text: TextCatalogue.text("renewCodeDialogText")
        confirmText: TextCatalogue.text("renewCodeConfirm")
        visible: places.renewOpen
        busy: places.busy
        onConfirmed: places.confirmRenew()
        onCancelled: places.cancelRenew()
    }
    ConfirmDialog {
        parent: T.Overlay.overlay
        objectName: "withdrawComputerDialog"
        title: places.withdrawTitle
        text: TextCatalogue.text("withdrawComputerDialogText")
        confirmText: TextCatalogue.text("withdrawComputer")
        visible: places.withdrawOpen
        busy: places.busy
        onConfirmed: places.confirmWithdraw()
        onCancelled: places.cancelWithdraw()
    }
}
