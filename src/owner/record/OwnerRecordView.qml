import QtQuick
import Norvy

// The owner records one wash at the place chosen in the header. Opened while all places were
// chosen, it asks which place first rather than taking one silently.
OwnerPageChrome {
    id: view

    tagline: TextCatalogue.text("menuRecord")
    allowAllPlaces: false
    askWhenNone: true
    mainClass: "standard"
    onPlaceChange: (placeId) => record.loadPlace(placeId)

    WashRecordForm { id: record }

    BackButton { onClicked: Router.push("/owner/home") }
    TitleText { width: parent.width; text: TextCatalogue.text("recordTitle") }

    PlaceQuestionCard {
        objectName: "recordPlaceQuestion"
        width: parent.width
        places: view.places
        question: TextCatalogue.text("recordWhichPlace")
        hint: TextCatalogue.text("recordWhichPlaceHint")
    }

    BodyText {
        objectName: "recordPlaceLine"
        visible: !view.places.placeQuestion && view.places.currentPlaceName.length > 0
        width: parent.width
        text: Format.fillPlaceholders(TextCatalogue.text("recordForPlace"),
                                      { place: view.places.currentPlaceName })
        font.weight: Font.DemiBold
        elide: Text.ElideRight
        maximumLineCount: 2
    }
    WashRecordFields {
        visible: !view.places.placeQuestion
        width: parent.width
        form: record
        frame: view
    }
}
