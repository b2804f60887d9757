import QtQuick
import Norvy

// The plates that came most in a month, for the place chosen in the header (or all places),
// with the whole history of one plate on demand and the list as a spreadsheet.
OwnerPageChrome {
    id: view

    tagline: TextCatalogue.text("menuCustomers")
    allowAllPlaces: true
    mainClass: "catalogue"
    onPlaceChange: (placeId) => customers.setPlace(placeId)

    OwnerCustomersModel { id: customers }

    BackButton { onClicked: Router.push("/owner/home") }
    Row {
        width: parent.width
        spacing: Theme.spaceS
        Icon {
            name: "identity-card"
            size: Theme.titleSize
            anchors.verticalCenter: parent.verticalCenter
        }
        TitleText { text: TextCatalogue.text("menuCustomers") }
    }
    ReportPlaceLine {
        objectName: "customersPlace"
        width: parent.width
        name: customers.placeName
    }
    MonthField {
        fieldName: "customersMonth"
        width: Math.min(parent.width, implicitWidth)
        label: TextCatalogue.text("reportMonthLabel")
        value: customers.month
        onValueEdited: (value) => customers.month = value
    }

    // One plate's visits, over the list while it is open.
    Card {
        objectName: "customerHistory"
        visible: customers.historyPlate.length > 0
        width: parent.width
        height: visible ? implicitHeight : 0

        Column {
            id: historyColumn
            width: parent.width
            spacing: Theme.spaceS

            BodyText {
                width: parent.width
                text: Format.fillPlaceholders(TextCatalogue.text("customerHistory"),
                                              { plate: customers.historyPlate })
                font.weight: Font.DemiBold
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            }
            Repeater {
                model: customers.history
                BodyText {
                    required property string line
                    width: historyColumn.width
                    text: line
                    font.pixelSize: Theme.labelSize
                }
            }
            NorvyButton {
                objectName: "customerHistoryClose"
                quiet: true
                pill: false
                width: Math.min(implicitWidth, parent.width)
                text: TextCatalogue.text("customerHistoryClose")
                onClicked: customers.closePlate()
            }
        }
    }

    HintText {
        width: parent.width
        visible: customers.rows.count > 0
        text: TextCatalogue.text("customerHint")
    }
    Repeater {
        model: customers.rows
        Card {
            id: customerCard
            required property int index
            required property string plate
            required property string line
            objectName: "customerRow" + index
            width: parent ? parent.width : 0
            padding: Theme.spaceM
            Accessible.role: Accessible.Button
            Accessible.name: plate + ", " + line

            TapHandler { onTapped: customers.openPlate(customerCard.index) }

            Column {
                id: cardColumn
                width: parent.width
                spacing: Theme.spaceXs
                BodyText {
                    width: parent.width
                    text: customerCard.plate
                    font.weight: Font.DemiBold
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                }
                BodyText {
                    width: parent.width
                    text: customerCard.line
                    color: Theme.label
                    font.pixelSize: Theme.labelSize
                }
            }
        }
    }
    MutedText {
        objectName: "customersEmptyLine"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        visible: text.length > 0
        text: customers.emptyLine
    }
    ExportButtons {
        width: parent.width
        job: customers.exportJob
        csvName: customers.csvFileName
        onCsvChosen: (target) => customers.exportCsv(target)
    }
}
