import QtQuick
import Norvy

// The employee's dashboard: the figures of the period for the employee place, and the menu
// of the employee screens.
EmployeePageChrome {
    id: view

    tagline: TextCatalogue.text("homeEmployee")
    mainClass: "home"
    onPlaceChange: (placeId) => home.setPlace(placeId)

    OwnerHomeModel { id: home; workspace: "employee" }

    HomePanels {
        width: parent.width
        windowWidth: view.width
        period: home.period
        periods: home.periods
        cards: home.cards
        tiles: home.tiles
        freshLine: home.freshLine
        menuHeading: TextCatalogue.text("employeeActionsTitle")
        onPeriodPicked: (value) => home.period = value
    }
}
