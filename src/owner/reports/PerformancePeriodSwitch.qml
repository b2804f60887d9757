import QtQuick
import Norvy

// A table's period: all time, one day, the seven days ending on a day, or a month, as the
// screen offers them. `screen` is the screen's model (periods, period, weekEnd, month and, with
// `dayField`, day), which decides what each choice reads. The performance screen keeps its day
// field in its toolbar; the stations screen shows it here.
Column {
    id: periods

    property var screen
    property bool dayField: false
    property string fieldPrefix: "performance"

    spacing: Theme.spaceS

    Flow {
        width: parent.width
        spacing: Theme.spaceS
        FieldLabel {
            id: caption
            height: switcher.height
            verticalAlignment: Text.AlignVCenter
            text: TextCatalogue.text("performancePeriod")
        }
        PillSwitch {
            id: switcher
            objectName: "performancePeriodSwitch"
            name: TextCatalogue.text("performancePeriod")
            model: periods.screen.periods
            current: periods.screen.period
            width: Math.min(implicitWidth, periods.width)
            onPicked: (value) => periods.screen.period = value
        }
    }
    DateField {
        visible: periods.dayField && periods.screen.period === "day"
        fieldName: periods.fieldPrefix + "DayField"
        label: TextCatalogue.text("reportDateDayLabel")
        value: periods.dayField ? periods.screen.day : ""
        onValueEdited: (value) => periods.screen.day = value
    }
    DateField {
        visible: periods.screen.period === "week"
        fieldName: periods.fieldPrefix + "WeekEndField"
        label: TextCatalogue.text("reportDateWeekEndLabel")
        value: periods.screen.weekEnd
        onValueEdited: (value) => periods.screen.weekEnd = value
    }
    MonthField {
        visible: periods.screen.period === "month"
        fieldName: periods.fieldPrefix + "MonthField"
        label: TextCatalogue.text("reportMonthLabel")
        value: periods.screen.month
        onValueEdited: (value) => periods.screen.month = value
    }
}
