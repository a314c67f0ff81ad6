import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

// While an archive is written: the title, the bar and Cancel. Cancel only asks;
// the page stays until the controller changes the window's page. The page
// itself takes the focus, so a Return held from the form cancels nothing,
// and Escape asks as Cancel does.
ColumnLayout {
    id: progress_page
    objectName: "progress_page"
    property var add
    spacing: 12

    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: progress_page.add.cancel_or_back_requested()

    Text {
        id: progress_title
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
    // Extra height goes to the three cells alike; the bar and the button keep
    // their own heights at the top of theirs. The bar draws the value clamped;
    // its accessible (own_accessibility.cpp) reports `fraction` as it is.
    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 3
        implicitHeight: bar.implicitHeight
        ProgressBar {
            id: bar
            objectName: "progress_bar"
            property real fraction: progress_page.add ? progress_page.add.progress : 0
            width: parent.width
            height: Math.max(3, Math.min(parent.height, implicitHeight))
            from: 0
            to: 1
            value: isNaN(fraction) ? 0 : Math.max(0, Math.min(1, fraction))
            Accessible.role: Accessible.ProgressBar
            Accessible.name: progress_title.text
        }
    }
    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: cancel.height
        implicitHeight: cancel.height
        DialogButton {
            id: cancel
            objectName: "progress_cancel_button"
            width: Math.min(parent.width, Math.max(32, implicitWidth))
            height: Math.max(32, implicitHeight)
            x: Math.max(parent.width - width, 0)
            text: Texts.text(Texts.language, "cancel")
            onClicked: progress_page.add.cancel_or_back_requested()
        }
    }
}
