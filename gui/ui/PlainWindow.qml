import QtQuick
import Vantrel

// The window vantrel-gui shows until its own windows exist.
ThemedWindow {
    objectName: "plain_window"
    title: "Vantrel"
    width: 800
    height: 560
    minimumWidth: 640
    minimumHeight: 480
    visible: false
}
