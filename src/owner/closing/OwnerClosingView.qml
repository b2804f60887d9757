import QtQuick
import Norvy

// The owner closes the till of the place chosen in the header. Opened while all places were
// chosen, it asks which place first: a till belongs to one place.
OwnerPageChrome {
    id: view

    tagline: TextCatalogue.text("menuClosing")
    allowAllPlaces: false
    askWhenNone: true
    mainClass: "narrow"
    onPlaceChange: (placeId) => closing.loadPlace(placeId)

    TillClosingForm { id: closing }

    BackButton { onClicked: Router.push("/owner/home") }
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

    PlaceQuestionCard {
        objectName: "closingPlaceQuestion"
        width: parent.width
        places: view.places
        question: TextCatalogue.text("closingWhichPlace")
        hint: TextCatalogue.text("closingWhichPlaceHint")
    }

    BodyText {
        objectName: "closingPlaceLine"
        visible: !view.places.placeQuestion && view.places.currentPlaceName.length > 0
        width: parent.width
        text: Format.fillPlaceholders(TextCatalogue.text("recordForPlace"),
                                      { place: view.places.currentPlaceName })
        font.weight: Font.DemiBold
        elide: Text.ElideRight
        maximumLineCount: 2
    }
    TillClosingFields {
        visible: !view.places.placeQuestion
        width: parent.width
        form: closing
        frame: view
    }
}
