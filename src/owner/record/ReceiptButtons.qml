import QtQuick
import Norvy

// Under the banner of a save: which wash the receipt is for, "Imprimer le reçu" and
// "Enregistrer le reçu (PDF)", then the outcome of the last job. Stays until the next save:
// a customer may ask for the receipt after the banner has gone.
Column {
    id: receipt

    property ReceiptJob job

    visible: job && job.hasWash
    spacing: Theme.spaceS

    BodyText {
        objectName: "receiptWashLine"
        width: parent.width
        text: receipt.job ? receipt.job.washLine : ""
        font.pixelSize: Theme.labelSize
        font.weight: Font.DemiBold
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        maximumLineCount: 3
        elide: Text.ElideRight
    }
    Flow {
        width: parent.width
        spacing: Theme.spaceS
        NorvyButton {
            objectName: "receiptPrintButton"
            width: Math.min(implicitWidth, receipt.width)
            quiet: true
            pill: false
            implicitHeight: Theme.smallButtonHeight
            iconName: "receipt"
            text: TextCatalogue.text("receiptPrint")
            onClicked: dialog.ask(true)
        }
        NorvyButton {
            objectName: "receiptPdfButton"
            width: Math.min(implicitWidth, receipt.width)
            quiet: true
            pill: false
            implicitHeight: Theme.smallButtonHeight
            iconName: "file-pdf"
            text: TextCatalogue.text("receiptSavePdf")
            onClicked: dialog.ask(false)
        }
    }
    ErrorLine {
        objectName: "receiptOutcomeError"
        width: parent.width
        text: receipt.job && !dialog.opened ? receipt.job.errorLine : ""
    }
    SuccessLine {
        objectName: "receiptOutcomeDone"
        width: parent.width
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        text: receipt.job && !dialog.opened ? receipt.job.doneLine : ""
    }

    ReceiptDialog {
        id: dialog
        objectName: "recordReceiptDialog"
        job: receipt.job
    }
}
