import QtQuick
import QtQuick.Controls.Basic
import Norvy

// A month field: typed as 03/2025 or mars 2025 (see DateText), or picked among the twelve
// months of a year. `value` is a month key YYYY-MM or ""; valueEdited(key) tells the screen.
// A visible `label` is also the accessible name; a field without one takes `name`.
DateFieldBase {
    id: monthField

    placeholderText: TextCatalogue.text("monthFieldPlaceholder")
    shownText: function (key) { return DateText.shownMonth(key) }
    typedValue: function (text) { return DateText.typedMonth(text) }

    picker: Column {
        id: months
        readonly property string startKey: DateText.typedMonth(monthField.value) ? monthField.value
                                                                                 : Format.currentMonthKey()
        property int year: Number(startKey.slice(0, 4))
        spacing: Theme.spaceS

        Item {
            width: grid.width
            height: Theme.smallButtonHeight
            DateFieldButton {
                anchors.left: parent.left
                iconName: "chevron-left"
                text: TextCatalogue.text("calendarPreviousYear")
                onClicked: months.year -= 1
            }
            BodyText {
                anchors.centerIn: parent
                text: String(months.year)
                font.weight: Font.DemiBold
            }
            DateFieldButton {
                anchors.right: parent.right
                iconName: "chevron-right"
                text: TextCatalogue.text("calendarNextYear")
                onClicked: months.year += 1
            }
        }
        Grid {
            id: grid
            columns: 3
            spacing: Theme.spaceXs
            Repeater {
                model: DateText.shortMonthNames()
                AbstractButton {
                    id: cell
                    required property string modelData
                    required property int index
                    readonly property string key: DateText.monthKey(months.year, index + 1)
                    readonly property bool chosen: key === monthField.value
                    implicitWidth: Theme.monthCellWidth
                    implicitHeight: Theme.calendarCell
                    text: modelData
                    Accessible.role: Accessible.Button
                    Accessible.name: Format.monthLong(key)
                    onClicked: monthField.pick(key)
                    contentItem: Text {
                        text: cell.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: Theme.labelSize
                        font.weight: cell.chosen ? Font.Bold : Font.Normal
                        color: cell.chosen ? Theme.white : Theme.nearBlack
                    }
                    background: Rectangle {
                        radius: Theme.smallButtonRadius
                        color: cell.chosen ? Theme.primary : cell.hovered ? Theme.surface : "transparent"
                        border.width: cell.key === Format.currentMonthKey() && !cell.chosen ? 1 : 0
                        border.color: Theme.midTeal
                    }
                }
            }
        }
    }
}
