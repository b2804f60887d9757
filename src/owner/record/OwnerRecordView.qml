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

    Card {
        objectName: "recordPlaceQuestion"
        visible: view.places.placeQuestion
        width: parent.width
        implicitHeight: question.implicitHeight + 2 * padding
        Column {
            id: question
            width: parent.width
            spacing: Theme.spaceS
            SectionLabel { width: parent.width; text: TextCatalogue.text("recordWhichPlace") }
            HintText { width: parent.width; text: TextCatalogue.text("recordWhichPlaceHint") }
            Repeater {
                model: view.places.placeNames
                NorvyButton {
                    required property int index
                    required property string modelData
                    width: parent.width
                    quiet: true
                    iconName: "location-pin"
                    text: modelData
                    onClicked: view.places.pickPlace(index)
                }
            }
        }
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
