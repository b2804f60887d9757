import QtQuick
import Norvy

// The day, week and month reports of the place chosen in the header (or all places): one tab
// at a time, each with its own field and card.
OwnerPageChrome {
    id: view

    tagline: TextCatalogue.text("menuReports")
    allowAllPlaces: true
    mainClass: "catalogue"
    onPlaceChange: (placeId) => reports.setPlace(placeId)

    OwnerReportsModel { id: reports }
    // Opened on a place's report by another screen (the stations table): its tab and period.
    Component.onCompleted: reports.openAt(Router.currentQuery)

    BackButton { onClicked: Router.push("/owner/home") }
    Row {
        width: parent.width
        spacing: Theme.spaceS
        Icon {
            name: "pie-chart"
            size: Theme.titleSize
            anchors.verticalCenter: parent.verticalCenter
        }
        TitleText { text: TextCatalogue.text("menuReports") }
    }
    ReportPlaceLine {
        objectName: "reportPlace"
        width: parent.width
        name: reports.placeName
    }
    PillSwitch {
        name: TextCatalogue.text("menuReports")
        model: reports.tabs
        current: reports.tab
        width: Math.min(implicitWidth, parent.width)
        onPicked: (value) => reports.tab = value
    }

    DateField {
        visible: reports.tab === "day"
        fieldName: "reportDayField"
        label: TextCatalogue.text("reportDateDayLabel")
        value: reports.reportDay
        onValueEdited: (value) => reports.reportDay = value
    }
    DateField {
        visible: reports.tab === "week"
        fieldName: "weekEndField"
        label: TextCatalogue.text("reportDateWeekEndLabel")
        value: reports.weekEnd
        onValueEdited: (value) => reports.weekEnd = value
    }
    MonthField {
        visible: reports.tab === "month"
        fieldName: "reportMonthField"
        label: TextCatalogue.text("reportMonthLabel")
        value: reports.reportMonth
        onValueEdited: (value) => reports.reportMonth = value
    }

    Card {
        width: parent.width
        Column {
            width: parent.width
            spacing: Theme.spaceM

            SectionLabel {
                objectName: "reportPeriod"
                width: parent.width
                // A period reads in ordinary case ("Du 23 févr. 2025 au …").
                font.capitalization: Font.MixedCase
                visible: text.length > 0
                text: reports.periodLine
            }
            Repeater {
                model: reports.figures
                Item {
                    id: line
                    required property string label
                    required property string value
                    required property string icon
                    width: parent.width
                    implicitHeight: Math.max(name.implicitHeight, figure.implicitHeight)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: label + " : " + value

                    Icon {
                        id: mark
                        name: line.icon
                        width: Theme.tileIconSize
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    BodyText {
                        id: name
                        x: mark.width + Theme.spaceS
                        width: parent.width - x - figure.width - Theme.spaceM
                        anchors.verticalCenter: parent.verticalCenter
                        text: line.label
                        Accessible.ignored: true
                    }
                    ValueText {
                        id: figure
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, parent.width * 0.55)
                        horizontalAlignment: Text.AlignRight
                        text: line.value
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    TrendChart {
        width: parent.width
        visible: reports.tab !== "day"
        bars: reports.bars
        empty: reports.chartEmpty
    }
    ExportButtons {
        width: parent.width
        job: reports.exportJob
        csvName: reports.csvFileName
        pdfName: reports.pdfFileName
        onCsvChosen: (target) => reports.exportCsv(target)
        onPdfChosen: (target) => reports.exportPdf(target)
    }
}
