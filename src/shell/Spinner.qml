import QtQuick
import Norvy

// The turning spinner shown while something loads.
Icon {
    name: "spinner"
    spinning: visible
    Accessible.role: Accessible.Animation
    Accessible.name: TextCatalogue.text("loading")
    Accessible.ignored: false
}
