import QtQuick
import Norvy

// The question a screen of one place asks when "Tous les lieux" was chosen before it opened:
// one button per place, for the frame's places model (OwnerPageChromeModel).
Card {
    id: card

    required property var places
    property string question
    property string hint

    visible: places.placeQuestion
    implicitHeight: questionColumn.implicitHeight + 2 * padding

    Column {
        id: questionColumn
        width: parent.width
        spacing: Theme.spaceS
        SectionLabel { width: parent.width; text: card.question }
        HintText { width: parent.width; text: card.hint }
        Repeater {
            model: card.places.placeNames
            NorvyButton {
                required property int index
                required property string modelData
                width: parent.width
                quiet: true
                iconName: "location-pin"
                text: modelData
                onClicked: card.places.pickPlace(index)
            }
        }
    }
}
