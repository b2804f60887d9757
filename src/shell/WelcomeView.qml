import QtQuick
import QtQuick.Shapes
import Norvy

// First screen of a device: the animated logo, a title, a hint and "Commencer".
Rectangle {
    id: view

    WelcomeModel { id: welcome }
    Component.onCompleted: welcome.shown()

    gradient: Gradient {
        GradientStop { position: 0.0; color: Theme.primaryWash12 }
        GradientStop { position: 0.55; color: Theme.surface }
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(Theme.messageWidth, view.width - 2 * Theme.space)
        spacing: Theme.space

        Item {
            id: logo
            readonly property real size: Math.min(120, view.width * 0.28)
            width: size
            height: size
            anchors.horizontalCenter: parent.horizontalCenter

            Rectangle {
                anchors.fill: parent
                anchors.topMargin: 4
                anchors.bottomMargin: -4
                radius: 0.22 * logo.size
                color: Theme.primaryTint22
            }
            Rectangle {
                anchors.fill: parent
                radius: 0.22 * logo.size
                color: Theme.primary
            }
            // One shape per arc, so that each fades on its own.
            Shape {
                anchors.fill: parent
                scale: logo.size / 100
                transformOrigin: Item.TopLeft
                opacity: thickOpacity.value
                ShapePath {
                    strokeColor: Theme.white
                    strokeWidth: 7
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    strokeStyle: ShapePath.DashLine
                    dashPattern: [160 / 7, 160 / 7]
                    dashOffset: thickOffset.value / 7
                    startX: 22; startY: 66
                    PathQuad { x: 78; y: 66; controlX: 50; controlY: 22 }
                }
            }
            Shape {
                anchors.fill: parent
                scale: logo.size / 100
                transformOrigin: Item.TopLeft
                opacity: middleOpacity.value
                ShapePath {
                    strokeColor: Theme.white
                    strokeWidth: 4.5
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    strokeStyle: ShapePath.DashLine
                    dashPattern: [160 / 4.5, 160 / 4.5]
                    dashOffset: middleOffset.value / 4.5
                    startX: 22; startY: 79
                    PathQuad { x: 78; y: 79; controlX: 50; controlY: 42 }
                }
            }
            Shape {
                anchors.fill: parent
                scale: logo.size / 100
                transformOrigin: Item.TopLeft
                opacity: thinOpacity.value
                ShapePath {
                    strokeColor: Theme.white
                    strokeWidth: 2.5
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    strokeStyle: ShapePath.DashLine
                    dashPattern: [160 / 2.5, 160 / 2.5]
                    dashOffset: thinOffset.value / 2.5
                    startX: 22; startY: 89
                    PathQuad { x: 78; y: 89; controlX: 50; controlY: 58 }
                }
            }

            // One 3.2 s cycle, ease-in-out, forever: each arc drawn on in turn, then faded.
            QtObject { id: thickOpacity; property real value: 0 }
            QtObject { id: thickOffset; property real value: 160 }
            QtObject { id: middleOpacity; property real value: 0 }
            QtObject { id: middleOffset; property real value: 160 }
            QtObject { id: thinOpacity; property real value: 0 }
            QtObject { id: thinOffset; property real value: 160 }

            ParallelAnimation {
                running: view.visible
                loops: Animation.Infinite
                SequentialAnimation {
                    NumberAnimation { target: thickOpacity; property: "value"; from: 0; to: 1; duration: 320; easing.type: Easing.InOutQuad }
                    PauseAnimation { duration: 2400 }
                    NumberAnimation { target: thickOpacity; property: "value"; to: 0; duration: 320; easing.type: Easing.InOutQuad }
                    PauseAnimation { duration: 160 }
                }
                SequentialAnimation {
                    NumberAnimation { target: thickOffset; property: "value"; from: 160; to: 0; duration: 1440; easing.type: Easing.InOutQuad }
                    PauseAnimation { duration: 1600 }
                    NumberAnimation { target: thickOffset; property: "value"; to: 160; duration: 160 }
                }
                SequentialAnimation {
                    PropertyAction { target: middleOpacity; property: "value"; value: 0 }
                    PropertyAction { target: middleOffset; property: "value"; value: 160 }
                    PauseAnimation { duration: 960 }
                    NumberAnimation { target: middleOpacity; property: "value"; to: 0.5; duration: 160; easing.type: Easing.InOutQuad }
                    NumberAnimation { target: middleOffset; property: "value"; to: 0; duration: 960; easing.type: Easing.InOutQuad }
                    PauseAnimation { duration: 640 }
                    NumberAnimation { target: middleOpacity; property: "value"; to: 0; duration: 320; easing.type: Easing.InOutQuad }
                    PauseAnimation { duration: 160 }
                }
                SequentialAnimation {
                    PropertyAction { target: thinOpacity; property: "value"; value: 0 }
                    PropertyAction { target: thinOffset; property: "value"; value: 160 }
                    PauseAnimation { duration: 1600 }
                    NumberAnimation { target: thinOpacity; property: "value"; to: 0.22; duration: 160; easing.type: Easing.InOutQuad }
                    NumberAnimation { target: thinOffset; property: "value"; to: 0; duration: 800; easing.type: Easing.InOutQuad }
                    PauseAnimation { duration: 160 }
                    NumberAnimation { target: thinOpacity; property: "value"; to: 0; duration: 320; easing.type: Easing.InOutQuad }
                    PauseAnimation { duration: 160 }
                }
            }
        }

        Text {
            id: title
            width: parent.width
            text: TextCatalogue.text("welcomeTitle")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: Theme.nearBlack
            font.pixelSize: Math.max(Theme.welcomeTitleMinSize, Math.min(Theme.welcomeTitleMaxSize, view.width * 0.065))
            font.weight: Font.Medium
            opacity: 0
            Accessible.role: Accessible.Heading
            Accessible.name: text
            transform: Translate { id: titleShift; y: 12 }
            SequentialAnimation {
                running: true
                PauseAnimation { duration: 150 }
                ParallelAnimation {
                    NumberAnimation { target: title; property: "opacity"; to: 1; duration: 1100; easing.type: Easing.OutCubic }
                    NumberAnimation { target: titleShift; property: "y"; to: 0; duration: 1100; easing.type: Easing.OutCubic }
                }
            }
        }
        BodyText {
            id: hint
            width: Math.min(Theme.welcomeHintWidth, parent.width)
            anchors.horizontalCenter: parent.horizontalCenter
            text: TextCatalogue.text("welcomeHint")
            horizontalAlignment: Text.AlignHCenter
            color: Theme.muted
            font.pixelSize: Theme.leadSize
            opacity: 0
            SequentialAnimation on opacity {
                PauseAnimation { duration: 550 }
                NumberAnimation { to: 1; duration: 900; easing.type: Easing.OutCubic }
            }
        }
        Item { width: 1; height: Theme.spaceS }
        NorvyButton {
            id: start
            width: Math.min(Theme.stackedWidth, parent.width)
            anchors.horizontalCenter: parent.horizontalCenter
            text: TextCatalogue.text("welcomeCta")
            opacity: 0
            onClicked: welcome.start()
            SequentialAnimation on opacity {
                PauseAnimation { duration: 700 }
                NumberAnimation { to: 1; duration: 850; easing.type: Easing.OutCubic }
            }
        }
    }
}
