import QtQuick
import QtQuick.Controls.Basic
import Norvy

// Washes, revenue, commissions and net per employee name, for the place chosen in the header
// (or all places), over all time or one day, with a search on the name.
OwnerPageChrome {
    id: view

    tagline: TextCatalogue.text("menuPerformance")
    allowAllPlaces: true
    mainClass: "catalogue"
    onPlaceChange: (placeId) => performance.setPlace(placeId)

    OwnerPerformanceModel { id: performance }

    // The share of the table's width of each column, in the header's order.
    readonly property var columnShares: [0.24, 0.16, 0.2, 0.2, 0.2]

    BackButton { onClicked: Router.push("/owner/home") }
    Row {
        width: parent.width
        spacing: Theme.spaceS
        Icon {
            name: "line-chart"
            size: Theme.titleSize
            anchors.verticalCenter: parent.verticalCenter
        }
        TitleText { text: TextCatalogue.text("menuPerformance") }
    }
    ReportPlaceLine {
        objectName: "performancePlace"
        width: parent.width
        name: performance.placeName
    }

    PerformancePeriodSwitch { width: parent.width; screen: performance }

    Flow {
        width: parent.width
        spacing: Theme.spaceS

        NorvyTextField {
            id: search
            objectName: "performanceSearch"
            width: Math.min(parent.width, Theme.searchFieldWidth)
            leftPadding: Theme.fieldPaddingX + Theme.iconSize + Theme.spaceS
            placeholderText: TextCatalogue.text("performanceSearchPlaceholder")
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            text: performance.search
            onTextEdited: performance.search = text
            Icon {
                name: "magnifying-glass"
                color: Theme.primary
                x: Theme.fieldPaddingX
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        DateField {
            visible: performance.period === "all" || performance.period === "day"
            fieldName: "performanceDayField"
            width: Math.min(parent.width, implicitWidth)
            name: TextCatalogue.text("performanceFilterDayAria")
            value: performance.day
            onValueEdited: (value) => performance.day = value
        }
        NorvyButton {
            visible: performance.day.length > 0
            quiet: true
            pill: false
            implicitHeight: Theme.fieldHeight
            text: TextCatalogue.text("logClearDate")
            onClicked: performance.day = ""
        }
    }

    // The table fits the column at every width, so that the names never scroll out of view:
    // headers and amounts wrap in narrow columns, and each row is as tall as its tallest cell.
    Flickable {
        width: parent.width
        height: table.height
        contentWidth: table.width
        contentHeight: table.height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentWidth > width
        clip: true
        ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }

        Rectangle {
            id: table
            width: view.columnWidth
            height: rows.height + 2
            radius: Theme.cardRadius
            color: Theme.white
            border.width: 1
            border.color: Theme.cardBorder
            Accessible.role: Accessible.Table
            Accessible.name: TextCatalogue.text("menuPerformance")

            Column {
                id: rows
                x: 1 // inside the border
                y: 1
                width: parent.width - 2

                // The header row, always shown.
                Rectangle {
                    width: parent.width
                    height: header.height
                    radius: Theme.cardRadius - 1
                    color: Theme.surface
                    Rectangle { // square lower corners under the rounded top
                        width: parent.width
                        height: parent.radius
                        anchors.bottom: parent.bottom
                        color: Theme.surface
                    }
                    Row {
                        id: header
                        width: parent.width
                        Repeater {
                            model: performance.columns
                            Item {
                                id: cell
                                required property var modelData
                                required property int index
                                width: table.width * view.columnShares[index]
                                height: Math.max(Theme.fieldHeight, caption.implicitHeight + 2 * Theme.spaceS)
                                Accessible.role: Accessible.ColumnHeader
                                Accessible.name: modelData.label
                                Row {
                                    x: Theme.spaceM
                                    width: parent.width - 2 * Theme.spaceM
                                    spacing: Theme.spaceXs
                                    anchors.verticalCenter: parent.verticalCenter
                                    Icon {
                                        id: headerIcon
                                        name: cell.modelData.icon
                                        size: Theme.smallIconSize
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                    Text {
                                        id: caption
                                        width: parent.width - headerIcon.width - parent.spacing
                                        text: cell.modelData.caption
                                        wrapMode: Text.WordWrap
                                        color: Theme.label
                                        font.pixelSize: Theme.smallSize
                                        font.weight: Font.DemiBold
                                        Accessible.ignored: true
                                    }
                                }
                            }
                        }
                    }
                }

                Repeater {
                    model: performance.rows
                    Item {
                        id: tableRow
                        required property string name
                        required property string count
                        required property string revenue
                        required property string commissions
                        required property string net
                        readonly property var values: [name, count, revenue, commissions, net]
                        width: rows.width
                        height: Math.max(Theme.fieldHeight, cells.implicitHeight + 2 * Theme.spaceS)
                        Accessible.role: Accessible.Row
                        Accessible.name: values.join(", ")

                        Rectangle {
                            width: parent.width
                            height: 1
                            color: Theme.primaryTint10
                        }
                        Row {
                            id: cells
                            anchors.verticalCenter: parent.verticalCenter
                            Item {
                                width: table.width * view.columnShares[0]
                                height: nameText.implicitHeight
                                Icon {
                                    id: person
                                    x: Theme.spaceM
                                    name: "employee"
                                    size: Theme.smallIconSize
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                BodyText {
                                    id: nameText
                                    x: person.x + person.width + Theme.spaceXs
                                    width: parent.width - x - Theme.spaceS
                                    text: tableRow.name
                                    font.weight: Font.DemiBold
                                    // A name longer than its column breaks, never spills over
                                    // the counts beside it.
                                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                                }
                            }
                            Repeater {
                                model: 4
                                BodyText {
                                    id: amount
                                    required property int index
                                    width: table.width * view.columnShares[index + 1]
                                    leftPadding: Theme.spaceM
                                    rightPadding: Theme.spaceS
                                    text: tableRow.values[index + 1]
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    ExportButtons {
        width: parent.width
        job: performance.exportJob
        csvName: performance.csvFileName
        pdfName: performance.pdfFileName
        onCsvChosen: (target) => performance.exportCsv(target)
        onPdfChosen: (target) => performance.exportPdf(target)
    }
    MutedText {
        objectName: "performanceEmptyLine"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        visible: text.length > 0
        text: performance.emptyLine
    }
}
