import QtQuick
import Norvy

// Revenue per day as bars (a week or a month): heights in proportion to the highest day,
// which is drawn in the primary colour; each bar is read by assistive technology as its day
// and amount. `bars` is the reports model's list (roles day, ratio, highest, tick, name).
Card {
    id: chart

    property var bars
    property bool empty: false

    Column {
        width: parent.width
        spacing: Theme.spaceXs
        Accessible.role: Accessible.Chart
        Accessible.name: TextCatalogue.text("chartRevenuePerDay")

        SectionLabel {
            width: parent.width
            text: TextCatalogue.text("chartRevenuePerDay")
        }
        MutedText {
            objectName: "chartEmptyLine"
            visible: chart.empty
            width: parent.width
            text: TextCatalogue.text("noData")
        }
        Row {
            id: plot
            visible: !chart.empty
            width: parent.width
            height: Theme.chartHeight
            spacing: Theme.chartBarGap
            readonly property real barWidth: repeater.count > 0
                ? Math.max(1, (width - spacing * (repeater.count - 1)) / repeater.count) : 0
            Repeater {
                id: repeater
                model: chart.bars
                Item {
                    id: slot
                    required property string day
                    required property real ratio
                    required property bool highest
                    required property string name
                    width: plot.barWidth
                    height: plot.height
                    Accessible.role: Accessible.StaticText
                    Accessible.name: name
                    Rectangle {
                        objectName: "bar-" + slot.day
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: Math.max(slot.ratio > 0 ? 2 : 1, slot.ratio * parent.height)
                        radius: Math.min(3, width / 2)
                        color: slot.highest ? Theme.primary : Theme.midTealTint45
                    }
                }
            }
        }
        // The ticks under the bars: weekdays for a week, a few day numbers for a month.
        Row {
            visible: !chart.empty
            width: parent.width
            spacing: Theme.chartBarGap
            Repeater {
                model: chart.bars
                Item {
                    required property string tick
                    width: plot.barWidth
                    height: tickText.implicitHeight
                    Text {
                        id: tickText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: parent.tick
                        color: Theme.muted
                        font.pixelSize: Theme.smallSize
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
