import QtQuick
import Norvy

// Every station at once over a day, a week or a month: its washes and revenue, its till's
// closings against the cash expected, and when its last wash reached the cloud. A line opens
// that place's report of the same period.
OwnerPageChrome {
    id: view

    tagline: TextCatalogue.text("menuStations")
    allowAllPlaces: true
    mainClass: "catalogue"

    OwnerStationsModel { id: stations }

    BackButton { onClicked: Router.push("/owner/home") }
    Row {
        width: parent.width
        spacing: Theme.spaceS
        Icon {
            name: "building"
            size: Theme.titleSize
            anchors.verticalCenter: parent.verticalCenter
        }
        TitleText { text: TextCatalogue.text("menuStations") }
    }
    HintText {
        width: parent.width
        text: TextCatalogue.text("stationsHint")
    }

    PerformancePeriodSwitch {
        width: parent.width
        screen: stations
        dayField: true
        fieldPrefix: "stations"
    }
    SectionLabel {
        objectName: "stationsPeriod"
        width: parent.width
        font.capitalization: Font.MixedCase
        text: stations.periodLine
    }

    Column {
        objectName: "stationsTable"
        width: parent.width
        spacing: Theme.spaceS
        Accessible.role: Accessible.List
        Accessible.name: TextCatalogue.text("menuStations")

        Repeater {
            model: stations.rows
            StationLine {
                required property int index
                required property var model
                objectName: "stationLine" + index
                width: parent ? parent.width : 0
                name: model.name
                washes: model.washes
                revenue: model.revenue
                closed: model.closed
                expected: model.expected
                counted: model.counted
                difference: model.difference
                differenceTone: model.differenceTone
                received: model.received
                silent: model.silent
                spokenName: model.accessibleName
                onOpened: stations.openReport(model.key)
            }
        }
        StationLine {
            objectName: "stationsTotal"
            visible: stations.rows.count > 0
            width: parent.width
            total: true
            name: stations.total.name
            washes: stations.total.washes
            revenue: stations.total.revenue
            closed: stations.total.closed
            expected: stations.total.expected
            counted: stations.total.counted
            difference: stations.total.difference
            differenceTone: stations.total.differenceTone
            received: ""
            spokenName: stations.total.accessibleName
        }
    }
    HintText {
        objectName: "stationsEmpty"
        visible: text.length > 0
        width: parent.width
        text: stations.emptyLine
    }

    ExportButtons {
        width: parent.width
        job: stations.exportJob
        csvName: stations.csvFileName
        onCsvChosen: (target) => stations.exportCsv(target)
    }
}
