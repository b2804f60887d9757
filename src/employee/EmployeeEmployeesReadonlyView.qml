import QtQuick
import Norvy

// The employee place's team, read only.
EmployeePageChrome {
    id: view

    tagline: TextCatalogue.text("menuManageEmployees")
    mainClass: "catalogue"
    onPlaceChange: (placeId) => lists.setPlace(placeId)

    EmployeeCatalogModel { id: lists; lists: "employees" }

    BackButton { onClicked: Router.push("/employee/home") }
    TitleText { width: parent.width; text: TextCatalogue.text("menuManageEmployees") }
    HintText { width: parent.width; text: TextCatalogue.text("employeeCatalogReadOnlyHint") }

    Column {
        visible: lists.hasPlace
        width: parent.width
        spacing: Theme.spaceS

        BodyText {
            width: parent.width
            text: TextCatalogue.text("employeesTitle")
            font.pixelSize: Theme.listHeadingSize
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
        }
        MutedText {
            visible: lists.employees.count === 0
            width: parent.width
            text: TextCatalogue.text("noData")
            font.pixelSize: Theme.emptyLineSize
        }
        Repeater {
            model: lists.employees
            ReadonlyRow {
                required name
                width: parent.width
            }
        }
    }
}
