import QtQuick
import Norvy

// The employee place's services and extras with their base prices, read only.
EmployeePageChrome {
    id: view

    tagline: TextCatalogue.text("menuManageServices")
    mainClass: "catalogue"
    onPlaceChange: (placeId) => lists.setPlace(placeId)

    EmployeeCatalogModel { id: lists; lists: "services" }

    BackButton { onClicked: Router.push("/employee/home") }
    TitleText { width: parent.width; text: TextCatalogue.text("menuManageServices") }
    HintText { width: parent.width; text: TextCatalogue.text("employeeCatalogReadOnlyHint") }

    Column {
        visible: lists.hasPlace
        width: parent.width
        spacing: Theme.spaceS

        BodyText {
            width: parent.width
            text: TextCatalogue.text("servicesTitle")
            font.pixelSize: Theme.listHeadingSize
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
        }
        MutedText {
            visible: lists.services.count === 0
            width: parent.width
            text: TextCatalogue.text("noData")
            font.pixelSize: Theme.emptyLineSize
        }
        Repeater {
            model: lists.services
            ReadonlyRow {
                required name
                required price
                width: parent.width
            }
        }
    }

    Column {
        visible: lists.hasPlace
        width: parent.width
        spacing: Theme.spaceS

        BodyText {
            width: parent.width
            text: TextCatalogue.text("extrasTitle")
            font.pixelSize: Theme.listHeadingSize
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
        }
        MutedText {
            visible: lists.extras.count === 0
            width: parent.width
            text: TextCatalogue.text("noData")
            font.pixelSize: Theme.emptyLineSize
        }
        Repeater {
            model: lists.extras
            ReadonlyRow {
                required name
                required price
                width: parent.width
            }
        }
    }
}
