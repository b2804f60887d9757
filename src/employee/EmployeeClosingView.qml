import QtQuick
import Norvy

// A washer closes the till of the employee place at the end of the day.
EmployeePageChrome {
    id: view

    tagline: TextCatalogue.text("menuClosing")
    mainClass: "narrow"
    onPlaceChange: (placeId) => closing.loadPlace(placeId)

    TillClosingForm { id: closing }

    BackButton { onClicked: Router.push("/employee/home") }
    Row {
        width: parent.width
        spacing: Theme.spaceS
        Icon {
            name: "cash-register"
            size: Theme.titleSize
            anchors.verticalCenter: parent.verticalCenter
        }
        TitleText { text: TextCatalogue.text("menuClosing") }
    }
    TillClosingFields {
        width: parent.width
        form: closing
        frame: view
    }
}
