import QtQuick
import Norvy

// The latest washes of the employee place (of every place when the device holds none), read
// once when the screen is shown, with the owner log's search and day filter.
EmployeePageChrome {
    id: view

    tagline: TextCatalogue.text("menuLog")
    mainClass: "catalogue"
    onPlaceChange: (placeId) => log.setPlace(placeId)

    OwnerLogModel { id: log }

    BackButton { onClicked: Router.push("/employee/home") }
    TitleText { width: parent.width; text: TextCatalogue.text("menuLog") }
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
