import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

// While an archive is written: the title, the bar and Cancel. Cancel only asks;
// the page stays until the controller changes the window's page.
ColumnLayout {
    id: progress_page
    objectName: "progress_page"
    property var add
    spacing: 12

    Text {
        objectName: "progress_title"
        Layout.fillWidth: true
        Layout.fillHeight: true
        verticalAlignment: Text.AlignTop
        text: Texts.text(Texts.language, "add_adding_files")
        font.weight: 600
        color: Theme.palette_foreground
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    // The bar draws the value clamped; its accessible value (our own, see
    // add_accessibles.cpp) reports `fraction` as it is.
    ProgressBar {
        objectName: "progress_bar"
        property real fraction: progress_page.add ? progress_page.add.progress : 0
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 3
        from: 0
        to: 1
        value: isNaN(fraction) ? 0 : Math.max(0, Math.min(1, fraction))
        Accessible.role: Accessible.ProgressBar
    }
    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: cancel.Layout.minimumHeight
        implicitHeight: cancel.implicitHeight
        DialogButton {
            id: cancel
            objectName: "progress_cancel_button"
            Layout.minimumHeight: Math.max(32, implicitHeight)
            width: Math.max(32, implicitWidth)
            height: Math.max(parent.height, 32)
            x: Math.max(parent.width - width, 0)
            text: Texts.text(Texts.language, "cancel")
            onClicked: progress_page.add.cancel_or_back_requested()
        }
    }
}
