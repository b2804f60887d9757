import QtQuick
import Norvy

// The till closings of the place chosen in the header (or of every place) between two days:
// each closing against the journal's cash, the period's total difference, the days of washes
// no closing followed, and the list as a spreadsheet.
OwnerPageChrome {
    id: view

    tagline: TextCatalogue.text("menuClosings")
    allowAllPlaces: true
    mainClass: "catalogue"
    onPlaceChange: (placeId) => closings.setPlace(placeId)

    OwnerClosingsModel { id: closings }

    BackButton { onClicked: Router.push("/owner/home") }
    Row {
        width: parent.width
        spacing: Theme.spaceS
        Icon {
            name: "cash-register"
            size: Theme.titleSize
            anchors.verticalCenter: parent.verticalCenter
        }
        TitleText { text: TextCatalogue.text("menuClosings") }
    }
    Flow {
        width: parent.width
        spacing: Theme.spaceS
        DateField {
            fieldName: "closingsFromField"
            label: TextCatalogue.text("exportLogFrom")
            value: closings.fromDay
            onValueEdited: (value) => closings.fromDay = value
        }
        DateField {
            fieldName: "closingsToField"
            label: TextCatalogue.text("exportLogTo")
            value: closings.toDay
            onValueEdited: (value) => closings.toDay = value
        }
    }

    TillDifferenceBadge {
        objectName: "closingsTotal"
        width: parent.width
        text: closings.totalLine
        tone: closings.totalTone
        textSize: Theme.leadSize
    }
    Column {
        width: parent.width
        spacing: Theme.spaceXs
        Repeater {
            model: closings.openDays
            Row {
                id: openDay
                required property int index
                required property string line
                objectName: "closingsOpenDay" + index
                width: parent ? parent.width : 0
                spacing: Theme.spaceS
                Icon {
                    name: "warning"
                    color: Theme.dangerDark
                    size: Theme.smallIconSize
                    anchors.verticalCenter: parent.verticalCenter
                }
                ErrorLine {
                    width: parent.width - Theme.smallIconSize - Theme.spaceS
                    text: openDay.line
                }
            }
        }
        HintText {
            objectName: "closingsNoOpenDay"
            visible: text.length > 0
            width: parent.width
            text: closings.noOpenDayLine
        }
    }
    ErrorLine {
        width: parent.width
        text: closings.error
    }

    Repeater {
        model: closings.rows
        Card {
            id: entry
            required property int index
            required property string timeText
            required property string placeName
            required property string tillName
            required property string employeeLine
            required property string expectedText
            required property string seenText
            required property string countedText
            required property string differenceText
            required property string differenceTone
            required property string note
            required property string statusText
            required property string statusIcon
            required property string statusTone

            readonly property color statusColour: statusTone === "synced" ? Theme.midTeal
                                                : statusTone === "danger" ? Theme.danger
                                                : Theme.nearBlack

            objectName: "closingRow" + index
            width: parent ? parent.width : 0
            padding: Theme.spaceM

            Column {
                width: parent.width
                spacing: Theme.spaceXs
                Row {
                    width: parent.width
                    spacing: Theme.spaceS
                    Icon { name: "clock"; size: Theme.smallIconSize; anchors.verticalCenter: parent.verticalCenter }
                    BodyText {
                        width: parent.width - Theme.smallIconSize - Theme.spaceS
                        text: entry.timeText
                        font.weight: Font.DemiBold
                    }
                }
                Row {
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
                Row {
                    visible: entry.tillName.length > 0
                    width: parent.width
                    spacing: Theme.spaceS
                    Icon { name: "cash-register"; size: Theme.smallIconSize; anchors.verticalCenter: parent.verticalCenter }
                    BodyText {
                        objectName: "closingTill" + entry.index
                        width: parent.width - Theme.smallIconSize - Theme.spaceS
                        text: entry.tillName
                        font.pixelSize: Theme.hintSize
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        maximumLineCount: 2
                    }
                }
                Row {
                    width: parent.width
                    spacing: Theme.spaceS
                    Icon { name: "employee"; size: Theme.smallIconSize; anchors.verticalCenter: parent.verticalCenter }
                    BodyText {
                        width: parent.width - Theme.smallIconSize - Theme.spaceS
                        text: entry.employeeLine
                        font.pixelSize: Theme.hintSize
                        elide: Text.ElideRight
                        maximumLineCount: 2
                    }
                }
                Flow {
                    width: parent.width
                    spacing: Theme.spaceM
                    BodyText { id: expected; text: entry.expectedText; wrapMode: Text.NoWrap }
                    // On the line of the amounts beside it, though smaller.
                    HintText {
                        visible: entry.seenText.length > 0
                        height: expected.height
                        verticalAlignment: Text.AlignVCenter
                        text: entry.seenText
                        wrapMode: Text.NoWrap
                    }
                    BodyText { text: entry.countedText; wrapMode: Text.NoWrap }
                }
                TillDifferenceBadge {
                    width: Math.min(implicitWidth, parent.width)
                    text: entry.differenceText
                    tone: entry.differenceTone
                }
                HintText {
                    visible: entry.note.length > 0
                    width: parent.width
                    text: entry.note
                    font.italic: true
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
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
            }
        }
    }
    MutedText {
        objectName: "closingsEmptyLine"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        visible: text.length > 0
        text: closings.emptyLine
    }
    ExportButtons {
        width: parent.width
        job: closings.exportJob
        csvName: closings.csvFileName
        onCsvChosen: (target) => closings.exportCsv(target)
    }
}
