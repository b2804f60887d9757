import QtQuick
import Norvy

// The owner records one wash at the place chosen in the header.
OwnerPageChrome {
    id: view

    tagline: TextCatalogue.text("menuRecord")
    allowAllPlaces: false
    mainClass: "standard"
    onPlaceChange: (placeId) => record.loadPlace(placeId)

    WashRecordForm { id: record }

    BackButton { onClicked: Router.push("/owner/home") }
    TitleText { width: parent.width; text: TextCatalogue.text("recordTitle") }
    WashRecordFields { width: parent.width; form: record; frame: view }
}
