import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

// The About window: made once, hidden by Close or Escape, never modal. Close,
// its one button and so its default, has the focus each time it shows. The
// links leave through `links`; the window opens nothing itself.
ThemedWindow {
    id: about
    objectName: "about_window"
    required property QtObject links
    property string version_text
    property string web_address
    property string toolkit_version

    title: Texts.text(Texts.language, "main_about_title")
    minimumWidth: Math.max(380, column.implicitWidth + 48)
    width: Math.max(420, minimumWidth)
    minimumHeight: column.implicitHeight + 48
    height: minimumHeight
    visible: false

    // Marked as the keyboard's, so its ring shows where Return goes, also
    // when it kept the focus while the window was hidden, and again once the
    // window is active: activation gives the focus a reason of its own.
    onVisibleChanged: {
        if (!visible) return
        close_button.forceActiveFocus(Qt.TabFocusReason)
        close_button.focusReason = Qt.TabFocusReason
    }
    onActiveChanged: if (active && close_button.activeFocus) close_button.focusReason = Qt.TabFocusReason

    ColumnLayout {
        id: column
        objectName: "about_column"
        x: 24
        y: 24
        width: about.width - 48
        spacing: 10
        // The focus is always inside: Escape from anywhere hides the window.
        Keys.onEscapePressed: about.close()

        RowLayout {
            spacing: 14
            Image {
                objectName: "about_icon"
                source: "qrc:/Vantrel/icons/vantrel-gui.png"
                sourceSize: Qt.size(48, 48)
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                Layout.alignment: Qt.AlignTop
                // The program's mark beside its name: decoration, left off the bus.
                Accessible.ignored: true
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Text {
                    objectName: "about_name"
                    text: "Vantrel"
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: Theme.palette_foreground
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "about_version"
                    text: Texts.text(Texts.language, "main_about_version", [about.version_text])
                    color: Theme.text_color
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
        Text {
            objectName: "about_description"
            Layout.fillWidth: true
            // Wrapped texts give the window a reading width, not their
            // one-line width (which would open it some 1200 px wide).
            Layout.preferredWidth: 364
            Layout.rightMargin: 8
            text: Texts.text(Texts.language, "main_about_description")
            wrapMode: Text.WordWrap
            color: Theme.palette_foreground
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "about_built_with"
            Layout.fillWidth: true
            Layout.preferredWidth: 364
            text: Texts.text(Texts.language, "main_about_built_with")
            wrapMode: Text.WordWrap
            color: Theme.text_color
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        // The whole line is the link, not only its glyphs; a build without a
        // web address has no line.
        Loader {
            objectName: "about_web_line_loader"
            active: about.web_address !== ""
            visible: active
            Layout.fillWidth: true
            sourceComponent: Item {
                objectName: "about_web_line"
                implicitHeight: address.implicitHeight
                Text {
                    id: address
                    objectName: "about_web_address"
                    width: parent.width
                    text: about.web_address
                    color: Theme.accent
                    clip: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                MouseArea {
                    objectName: "about_web_touch"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: about.links.open_web_page()
                }
            }
        }
        Item { Layout.preferredHeight: 6 }
        SeparatorLine { Layout.fillWidth: true }
        Item {
            objectName: "about_toolkit_line"
            Layout.fillWidth: true
            Layout.maximumHeight: 110
            implicitHeight: toolkit.implicitHeight
            Text {
                id: toolkit
                objectName: "about_toolkit_text"
                width: parent.width
                text: Texts.text(Texts.language, "main_about_made_with_qt", [about.toolkit_version])
                color: Theme.text_color
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            MouseArea {
                objectName: "about_toolkit_touch"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: about.links.open_toolkit_page()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            DialogButton {
                id: close_button
                objectName: "about_close"
                Layout.minimumWidth: 32
                Layout.minimumHeight: 32
                highlighted: true
                text: Texts.text(Texts.language, "close")
                onClicked: about.close()
            }
        }
    }
}
