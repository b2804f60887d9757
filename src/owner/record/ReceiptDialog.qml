import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Templates as T
import Norvy

// The receipt of one wash, printed or saved as a PDF: the wash, the paper, for a print the
// printer, then the job's outcome. The job runs off the interface thread: the dialog can be
// closed meanwhile and the screen stays usable. Shared by the record form and the logs.
Popup {
    id: dialog

    property ReceiptJob job
    // True: "Imprimer le reçu"; false: "Enregistrer le reçu (PDF)".
    property bool printing: true

    function ask(toPrinter) {
        printing = toPrinter
        job.clearOutcome()
        if (toPrinter) {
            job.findPrinters()
        }
        open()
    }

    // Sized on the window, wherever it is declared (under the banner's buttons, say).
    parent: T.Overlay.overlay
    modal: true
    focus: true
    anchors.centerIn: T.Overlay.overlay
    width: Math.min(Theme.dialogWidth, (parent ? parent.width : Theme.dialogWidth) - 2 * Theme.space)
    readonly property real wantedHeight: topPadding + bottomPadding + Math.ceil(body.implicitHeight)
                                         + Theme.space + buttons.implicitHeight
    height: Math.min(wantedHeight, (parent ? parent.height : wantedHeight) - 2 * Theme.space)
    padding: Theme.spaceXl
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape

    T.Overlay.modal: Rectangle { color: Theme.backdrop }

    background: Rectangle {
        radius: Theme.cardRadius
        color: Theme.white
    }

    contentItem: ColumnLayout {
        spacing: Theme.space
        Accessible.role: Accessible.Dialog
        Accessible.name: title.text

        // The choices scroll when the window is too low; the buttons stay in view.
        Flickable {
            id: bodyArea
            objectName: "receiptDialogBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: Math.ceil(body.implicitHeight)
            contentHeight: body.implicitHeight
            contentWidth: width
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: bodyArea.contentHeight > bodyArea.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            Column {
                id: body
                width: bodyArea.width
                spacing: Theme.space
                TitleText {
                    id: title
                    width: parent.width
                    text: dialog.printing ? TextCatalogue.text("receiptPrint")
                                          : TextCatalogue.text("receiptSavePdf")
                    font.pixelSize: Theme.baseSize
                }
                BodyText {
                    objectName: "receiptWashLine"
                    width: parent.width
                    text: dialog.job ? dialog.job.washLine : ""
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                }
                LabelledChoice {
                    width: parent.width
                    label: TextCatalogue.text("receiptPaper")
                    choiceName: "receiptPaperChoice"
                    textRole: ""
                    model: dialog.job ? dialog.job.papers : []
                    currentIndex: dialog.job ? dialog.job.paperIndex : -1
                    onActivated: (index) => dialog.job.paperIndex = index
                }
                LabelledChoice {
                    visible: dialog.printing && dialog.job && dialog.job.printers.length > 0
                    width: parent.width
                    label: TextCatalogue.text("receiptPrinter")
                    choiceName: "receiptPrinterChoice"
                    textRole: ""
                    model: dialog.job ? dialog.job.printers : []
                    currentIndex: dialog.job ? dialog.job.printerIndex : -1
                    onActivated: (index) => dialog.job.printerIndex = index
                }
                MutedText {
                    objectName: "receiptPrintersLine"
                    visible: dialog.printing && text.length > 0
                    width: parent.width
                    text: dialog.job ? dialog.job.printersLine : ""
                }
                Row {
                    visible: dialog.job && dialog.job.running
                    width: parent.width
                    spacing: Theme.spaceS
                    Spinner { id: spinner; anchors.verticalCenter: parent.verticalCenter }
                    BodyText {
                        objectName: "receiptProgress"
                        width: parent.width - spinner.width - Theme.spaceS
                        text: dialog.job ? dialog.job.progressLine : ""
                    }
                }
                ErrorLine {
                    objectName: "receiptError"
                    width: parent.width
                    text: dialog.job ? dialog.job.errorLine : ""
                }
                SuccessLine {
                    objectName: "receiptDone"
                    width: parent.width
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    text: dialog.job ? dialog.job.doneLine : ""
                }
            }
        }
        Row {
            id: buttons
            Layout.alignment: Qt.AlignRight
            layoutDirection: Qt.RightToLeft
            spacing: Theme.spaceM
            NorvyButton {
                objectName: "receiptConfirm"
                visible: dialog.printing
                pill: false
                iconName: "receipt"
                text: TextCatalogue.text("receiptPrintAccept")
                busy: dialog.job && dialog.job.running
                enabled: dialog.job && dialog.job.canPrint
                onClicked: dialog.job.print()
            }
            NorvyButton {
                objectName: "receiptSaveConfirm"
                visible: !dialog.printing
                pill: false
                iconName: "file-pdf"
                text: TextCatalogue.text("exportSaveAccept")
                busy: dialog.job && dialog.job.running
                enabled: dialog.job && dialog.job.hasWash && !dialog.job.running
                onClicked: fileDialog.ask()
            }
            NorvyButton {
                objectName: "receiptClose"
                quiet: true
                onSurface: true
                pill: false
                text: TextCatalogue.text("receiptClose")
                onClicked: dialog.close()
            }
        }

        FileDialog {
            id: fileDialog
            function ask() {
                currentFolder = dialog.job.defaultFolder
                selectedFile = dialog.job.defaultFolder + "/" + dialog.job.fileName
                open()
            }
            title: TextCatalogue.text("receiptSaveTitle")
            acceptLabel: TextCatalogue.text("exportSaveAccept")
            rejectLabel: TextCatalogue.text("cancel")
            fileMode: FileDialog.SaveFile
            nameFilters: ["PDF (*.pdf)"]
            defaultSuffix: "pdf"
            onAccepted: dialog.job.savePdf(selectedFile)
        }
    }
}
