import QtQuick
import Norvy

// Staff record one wash at the employee place.
EmployeePageChrome {
    id: view

    tagline: TextCatalogue.text("recordTitle")
    mainClass: "narrow"
    onPlaceChange: (placeId) => record.loadPlace(placeId)

    WashRecordForm { id: record }

    BackButton { onClicked: Router.push("/employee/home") }
    TitleText { width: parent.width; text: TextCatalogue.text("recordTitle") }
    WashRecordFields {
        width: parent.width
        form: record
        frame: view
        employeeLabel: TextCatalogue.text("recordSelectWasher")
        noEmployeeText: TextCatalogue.text("recordNoWashersHint")
    }
}
