import QtQuick
import QtQuick.Controls.Basic
import Norvy

// A day field: typed as 15/03/2025 (see DateText for every accepted form) or picked in a
// French calendar. `value` is a day key YYYY-MM-DD or ""; valueEdited(key) tells the screen.
// A visible `label` is also the accessible name; a field without one takes `name`.
DateFieldBase {
    id: dateField

    placeholderText: TextCatalogue.text("dateFieldPlaceholder")
    shownText: function (key) { return DateText.shownDay(key) }
    typedValue: function (text) { return DateText.typedDay(text) }

    picker: Column {
        id: calendar
        readonly property var french: Qt.locale("fr_FR")
        // The month shown: the value's, else today's (month from 0, as the calendar counts).
        readonly property string startKey: DateText.typedDay(dateField.value) ? dateField.value
                                                                              : Format.todayDayKey()
        property int year: Number(startKey.slice(0, 4))
        property int month: Number(startKey.slice(5, 7)) - 1
        spacing: Theme.spaceS

        function step(months) {
            const index = year * 12 + month + months
            year = Math.floor(index / 12)
            month = index % 12
        }

        Item {
            width: grid.width
            height: Theme.smallButtonHeight
            DateFieldButton {
                anchors.left: parent.left
                iconName: "chevron-left"
                text: TextCatalogue.text("calendarPreviousMonth")
                onClicked: calendar.step(-1)
            }
            BodyText {
                anchors.centerIn: parent
                text: Format.monthLong(DateText.monthKey(calendar.year, calendar.month + 1))
                font.weight: Font.DemiBold
            }
            DateFieldButton {
                anchors.right: parent.right
                iconName: "chevron-right"
                text: TextCatalogue.text("calendarNextMonth")
                onClicked: calendar.step(1)
            }
        }
        DayOfWeekRow {
            width: grid.width
            locale: calendar.french
            delegate: Text {
                required property string shortName
                text: shortName
                horizontalAlignment: Text.AlignHCenter
                color: Theme.muted
                font.pixelSize: Theme.smallSize
                font.weight: Font.DemiBold
                Accessible.ignored: true
            }
        }
        MonthGrid {
            id: grid
            locale: calendar.french
            year: calendar.year
            month: calendar.month
            spacing: Theme.spaceXxs
            delegate: AbstractButton {
                id: cell
                required property int day
                required property int month
                required property int year
                readonly property string key: DateText.dayKey(year, month + 1, day)
                readonly property bool chosen: key === dateField.value
                implicitWidth: Theme.calendarCell
                implicitHeight: Theme.calendarCell
                text: String(day)
                Accessible.role: Accessible.Button
                Accessible.name: Format.dayLong(key)
                onClicked: dateField.pick(key)
                contentItem: Text {
                    text: cell.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: Theme.labelSize
                    font.weight: cell.chosen ? Font.Bold : Font.Normal
                    color: cell.chosen ? Theme.white
                         : cell.month === grid.month ? Theme.nearBlack : Theme.separator
                }
                background: Rectangle {
                    radius: height / 2
                    color: cell.chosen ? Theme.primary : cell.hovered ? Theme.surface : "transparent"
                    border.width: cell.key === Format.todayDayKey() && !cell.chosen ? 1 : 0
                    border.color: Theme.midTeal
                }
            }
        }
    }
}
