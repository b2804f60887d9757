import QtQuick
import Norvy

// The washes an activity log's filter leaves, one card per wash in the loaded order, then
// the filter's empty-state line ("Aucune donnée" or "Aucun lavage ne correspond aux
// filtres."). Shared by the owner's and the employee's logs.
Column {
    id: list

    // An ActivityLogFilter.
    required property var filter
    // Each wash offers its receipt: receiptAsked(washId, printing) asks for the dialog.
    property bool receipts: false

    signal receiptAsked(var washId, bool printing)

    spacing: Theme.spaceM

    // One wash: plate and amount, commission and net, time, the place (when the log shows
    // every place), service · vehicle type · employee · payment, extras when there are some,
    // and the sync status.
    component Entry: Rectangle {
        id: entry

        required property var washId
        required property string plate
        required property string amountText
        required property string commissionText
        required property string netText
        required property string timeText
        required property string serviceName
        required property string vehicleType
        required property string placeName
        required property string employeeName
        required property string paymentLabel
        required property string extrasText
        required property string statusText
        required property string statusIcon
        required property string statusTone

        readonly property color statusColour: statusTone === "synced" ? Theme.midTeal
                                            : statusTone === "danger" ? Theme.danger
                                            : Theme.nearBlack

        implicitHeight: lines.implicitHeight + 2 * Theme.spaceM
        radius: Theme.cardRadius
        color: Theme.white
        border.width: 1
        border.color: Theme.cardBorder

        Column {
            id: lines
            x: Theme.space
            y: Theme.spaceM
            width: parent.width - 2 * Theme.space
            spacing: Theme.spaceXs

            Item {
                width: parent.width
                implicitHeight: Math.max(plateLine.implicitHeight, amount.implicitHeight)
                Row {
                    id: plateLine
                    width: parent.width - amount.width - Theme.spaceS
                    spacing: Theme.spaceS
                    Icon { name: "car"; anchors.verticalCenter: parent.verticalCenter }
                    BodyText {
                        width: parent.width - Theme.iconSize - Theme.spaceS
                        text: entry.plate
                        font.weight: Font.Bold
                        wrapMode: Text.WrapAnywhere
                    }
                }
                ValueText {
                    id: amount
                    anchors.right: parent.right
                    text: entry.amountText
                    wrapMode: Text.NoWrap
                }
            }
            Flow {
                width: parent.width
                spacing: Theme.spaceS
                HintText { text: entry.commissionText; wrapMode: Text.NoWrap }
                Dot {}
                HintText { text: entry.netText; wrapMode: Text.NoWrap }
            }
            Row {
                width: parent.width
                spacing: Theme.spaceS
                Icon { name: "clock"; size: Theme.smallIconSize; anchors.verticalCenter: parent.verticalCenter }
                BodyText {
                    width: parent.width - Theme.smallIconSize - Theme.spaceS
                    text: entry.timeText
                    color: Theme.label
                    font.pixelSize: Theme.hintSize
                }
            }
            Row {
                objectName: "logPlaceLine"
                visible: entry.placeName.length > 0
                width: parent.width
                spacing: Theme.spaceS
                Icon { name: "location-pin"; size: Theme.smallIconSize; anchors.verticalCenter: parent.verticalCenter }
                BodyText {
                    width: parent.width - Theme.smallIconSize - Theme.spaceS
                    text: entry.placeName
                    font.pixelSize: Theme.hintSize
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 2
                }
            }
            Flow {
                id: details
                width: parent.width
                spacing: Theme.spaceS
                Detail { icon: "tag"; text: entry.serviceName; room: details.width }
                Dot { visible: entry.vehicleType.length > 0 }
                Detail {
                    visible: entry.vehicleType.length > 0
                    icon: "car"
                    text: entry.vehicleType
                    room: details.width
                }
                Dot {}
                Detail { icon: "employee"; text: entry.employeeName; room: details.width }
                Dot {}
                Detail { icon: "banknote"; text: entry.paymentLabel }
            }
            Row {
                visible: entry.extrasText.length > 0
                width: parent.width
                spacing: Theme.spaceS
                Icon { name: "sparkle"; size: Theme.smallIconSize; anchors.verticalCenter: parent.verticalCenter }
                BodyText {
                    width: parent.width - Theme.smallIconSize - Theme.spaceS
                    text: entry.extrasText
                    font.pixelSize: Theme.hintSize
                }
            }
            Row {
                spacing: Theme.spaceXs
                Icon {
                    name: entry.statusIcon
                    color: entry.statusColour
                    size: Theme.smallIconSize
                    anchors.verticalCenter: parent.verticalCenter
                }
                BodyText {
                    text: entry.statusText
                    color: entry.statusColour
                    font.pixelSize: Theme.smallSize
                    font.weight: Font.DemiBold
                }
            }
            ReceiptRow {
                visible: list.receipts
                width: parent.width
                washId: entry.washId
            }
        }
    }

    // "Imprimer le reçu" and "Enregistrer le reçu (PDF)" of one wash.
    component ReceiptRow: Flow {
        id: receiptRow
        property var washId
        spacing: Theme.spaceS
        NorvyButton {
            objectName: "logReceiptPrint"
            width: Math.min(implicitWidth, receiptRow.width)
            quiet: true
            pill: false
            implicitHeight: Theme.smallButtonHeight
            font.pixelSize: Theme.hintSize
            iconName: "receipt"
            text: TextCatalogue.text("receiptPrint")
            onClicked: list.receiptAsked(receiptRow.washId, true)
        }
        NorvyButton {
            objectName: "logReceiptPdf"
            width: Math.min(implicitWidth, receiptRow.width)
            quiet: true
            pill: false
            implicitHeight: Theme.smallButtonHeight
            font.pixelSize: Theme.hintSize
            iconName: "file-pdf"
            text: TextCatalogue.text("receiptSavePdf")
            onClicked: list.receiptAsked(receiptRow.washId, false)
        }
    }

    // An icon and a short text of the detail line; a name longer than the line ends with "…".
    component Detail: Row {
        id: detail
        property string icon
        property string text
        property real room: Infinity
        spacing: Theme.spaceXs
        Icon { name: detail.icon; size: Theme.smallIconSize; anchors.verticalCenter: parent.verticalCenter }
        BodyText {
            width: Math.min(implicitWidth, Math.max(0, detail.room - Theme.smallIconSize - detail.spacing))
            text: detail.text
            font.pixelSize: Theme.hintSize
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
    }

    component Dot: Text {
        text: "·"
        color: Theme.separator
        font.pixelSize: Theme.hintSize
        font.bold: true
        Accessible.ignored: true
    }

    Repeater {
        model: list.filter
        Entry { width: list.width }
    }
    MutedText {
        objectName: "logEmptyLine"
        visible: text.length > 0
        width: list.width
        horizontalAlignment: Text.AlignHCenter
        text: list.filter.emptyText
    }
}
