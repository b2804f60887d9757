import QtQuick
import Norvy

// The log's export: every wash of the place chosen in the header (or of every place) from a
// first to a last day, to a CSV file. The view forwards its placeChange with setPlace().
Column {
    id: panel

    function setPlace(placeId) { logExport.setPlace(placeId) }

    spacing: Theme.spaceS

    LogExportModel { id: logExport }

    Flow {
        width: parent.width
        spacing: Theme.spaceS
        DateField {
            fieldName: "exportFromField"
            label: TextCatalogue.text("exportLogFrom")
            value: logExport.fromDay
            onValueEdited: (value) => logExport.fromDay = value
        }
        DateField {
            fieldName: "exportToField"
            label: TextCatalogue.text("exportLogTo")
            value: logExport.toDay
            onValueEdited: (value) => logExport.toDay = value
        }
    }
    ExportButtons {
        width: parent.width
        job: logExport.job
        csvName: logExport.fileName
        onCsvChosen: (target) => logExport.exportCsv(target)
    }
}
