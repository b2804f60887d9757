import QtQuick
import Norvy

// The latest washes of the place chosen in the header (or of every place), with a search
// and a day filter.
OwnerPageChrome {
    id: view

    tagline: TextCatalogue.text("menuLog")
    allowAllPlaces: true
    mainClass: "catalogue"
    onPlaceChange: (placeId) => { log.setPlace(placeId); logExport.setPlace(placeId) }

    OwnerLogModel { id: log }

    BackButton { onClicked: Router.push("/owner/home") }
    TitleText { width: parent.width; text: TextCatalogue.text("menuLog") }
    LogExportPanel { id: logExport; width: parent.width }
    ActivityLogToolbar { width: parent.width; filter: log.filter }
    ActivityLogList {
        width: parent.width
        filter: log.filter
        receipts: true
        onReceiptAsked: (washId, printing) => {
            if (log.chooseReceipt(washId)) {
                receiptDialog.ask(printing)
            }
        }
    }
    ReceiptDialog { id: receiptDialog; objectName: "logReceiptDialog"; job: log.receipt }
}
