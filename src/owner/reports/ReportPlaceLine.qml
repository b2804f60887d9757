import QtQuick
import Norvy

// The place a report speaks of, by its whole name (wrapped, never cut): two places whose
// names begin alike are told apart on the page as in the header.
Row {
    id: place

    property string name

    visible: name.length > 0
    spacing: Theme.spaceS

    Icon {
        name: "location-pin"
        color: Theme.primary
        size: Theme.smallIconSize
        anchors.verticalCenter: parent.verticalCenter
    }
    BodyText {
        width: place.width - Theme.smallIconSize - place.spacing
        text: place.name
        font.weight: Font.DemiBold
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        Accessible.name: TextCatalogue.text("selectPlace") + " : " + text
    }
}
