import QtQuick
import Norvy

// The owner's dashboard: the figures of the period for the current place (or all places),
// and the menu of the owner's screens.
OwnerPageChrome {
    id: view

    tagline: TextCatalogue.text("taglineDefault")
    allowAllPlaces: true
    mainClass: "home"
    onPlaceChange: (placeId) => home.setPlace(placeId)

    OwnerHomeModel { id: home }

    RecordEntry {}

    HomePanels {
        width: parent.width
        windowWidth: view.width
        period: home.period
        periods: home.periods
        cards: home.cards
        tiles: home.tiles
        freshLine: home.freshLine
        menuHeading: TextCatalogue.text("ownerActionsTitle")
        onPeriodPicked: (value) => home.period = value
    }
}
