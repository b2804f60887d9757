import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Norvy

// The frame of the setup wizard's screens: header, then a centred card with the back
// button, the progress bar and "Étape n sur total", then the screen's own content.
Rectangle {
    id: shell

    property int currentStep: 0
    property int totalSteps: 0
    property string tagline: TextCatalogue.text("taglineDefault")
    property bool showBack: false
    default property alias content: body.data

    signal back()

    color: Theme.surface

    OnboardingProgress {
        id: progress
        currentStep: shell.currentStep
        totalSteps: shell.totalSteps
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        NorvyHeader {
            Layout.fillWidth: true
            tagline: shell.tagline
            actions: [ OnboardingHeaderActions {} ]
        }

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: Math.max(height, card.height + 2 * Theme.spaceXl)
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Card {
                id: card
                width: Math.min(Theme.columnStandard, shell.width - 2 * Theme.pageSide)
                x: (scroller.width - width) / 2
                y: Math.max(Theme.spaceXl, (scroller.height - height) / 2)

                Column {
                    width: parent.width
                    spacing: 0

                    BackButton {
                        visible: shell.showBack
                        showIcon: false
                        text: "← " + TextCatalogue.text("back")
                        onClicked: shell.back()
                    }
                    Item { width: 1; height: shell.showBack ? Theme.space : 0 }

                    ProgressBar {
                        width: parent.width
                        from: 0
                        to: Math.max(1, shell.totalSteps)
                        value: shell.currentStep
                        Accessible.name: progress.label
                        background: Rectangle { implicitHeight: 6; radius: 3; color: Theme.surface }
                        contentItem: Item {
                            implicitHeight: 6
                            Rectangle {
                                width: parent.width * progress.percent / 100
                                height: parent.height
                                radius: 3
                                color: Theme.midTeal
                            }
                        }
                    }
                    Item { width: 1; height: Theme.spaceS }
                    BodyText {
                        text: progress.label
                        color: Theme.muted
                        font.pixelSize: Theme.smallSize
                        font.weight: Font.Medium
                    }
                    Item { width: 1; height: Theme.spaceL }

                    Column {
                        id: body
                        width: parent.width
                        spacing: Theme.space
                    }
                }
            }
        }
    }
}
