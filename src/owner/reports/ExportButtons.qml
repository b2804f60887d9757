import QtQuick
import QtQuick.Dialogs
import Norvy

// A screen's exports: "Exporter (CSV)" and, when the screen prints, "Exporter (PDF)". A save
// dialog asks where, proposing `csvName` or `pdfName`; the chosen file goes to csvChosen or
// pdfChosen (the screen's model writes it). Under the buttons: the job's progress line with
// its cancel, then the outcome.
Column {
    id: exports

    property var job
    property string csvName
    property string pdfName // empty: the screen does not print

    signal csvChosen(string target)
    signal pdfChosen(string target)

    spacing: Theme.spaceS

    Flow {
        width: parent.width
        spacing: Theme.spaceS
        NorvyButton {
            objectName: "exportCsvButton"
            quiet: true
            pill: false
            iconName: "file-spreadsheet"
            enabled: !exports.job.running
            text: TextCatalogue.text("exportCsv")
            onClicked: dialog.ask("csv", exports.csvName)
        }
        NorvyButton {
            objectName: "exportPdfButton"
            visible: exports.pdfName.length > 0
            quiet: true
            pill: false
            iconName: "file-pdf"
            enabled: !exports.job.running
            text: TextCatalogue.text("exportPdf")
            onClicked: dialog.ask("pdf", exports.pdfName)
        }
    }
    Flow {
        visible: exports.job.running
        width: parent.width
        spacing: Theme.spaceS
        BodyText {
            objectName: "exportProgress"
            width: Math.min(implicitWidth, parent.width)
            height: cancel.height
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            text: exports.job.progressLine
        }
        NorvyButton {
            id: cancel
            quiet: true
            pill: false
            implicitHeight: Theme.smallButtonHeight
            text: TextCatalogue.text("cancel")
            onClicked: exports.job.cancel()
        }
    }
    ErrorLine {
        objectName: "exportError"
        width: parent.width
        text: exports.job.errorLine
    }
    SuccessLine {
        objectName: "exportDone"
        width: parent.width
        wrapMode: Text.WrapAnywhere
        text: exports.job.doneLine
    }

    FileDialog {
        id: dialog
        property string format: "csv"
        function ask(kind, name) {
            format = kind
            exports.job.clearOutcome()
            currentFolder = exports.job.defaultFolder
            selectedFile = exports.job.defaultFolder + "/" + name
            open()
        }
        title: TextCatalogue.text("exportSaveTitle")
        acceptLabel: TextCatalogue.text("exportSaveAccept")
        rejectLabel: TextCatalogue.text("cancel")
        fileMode: FileDialog.SaveFile
        nameFilters: format === "pdf" ? ["PDF (*.pdf)"] : ["CSV (*.csv)"]
        defaultSuffix: format
        onAccepted: format === "pdf" ? exports.pdfChosen(selectedFile) : exports.csvChosen(selectedFile)
    }
}
