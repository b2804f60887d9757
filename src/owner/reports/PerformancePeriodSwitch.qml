import QtQuick
import Norvy

// The performance table's period: all time, one day (the toolbar's day field), the seven days
// ending on a day, or a month. `screen` is the screen's OwnerPerformanceModel, which
// decides what each choice reads.
Column {
    id: periods

    property var screen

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
        visible: periods.screen.period === "week"
        fieldName: "performanceWeekEndField"
        label: TextCatalogue.text("reportDateWeekEndLabel")
        value: periods.screen.weekEnd
        onValueEdited: (value) => periods.screen.weekEnd = value
    }
    MonthField {
        visible: periods.screen.period === "month"
        fieldName: "performanceMonthField"
        label: TextCatalogue.text("reportMonthLabel")
        value: periods.screen.month
        onValueEdited: (value) => periods.screen.month = value
    }
}
