import QtQuick
import Vantrel

// The disk view shown while no archive is open.
FocusScope {
    id: pane
    objectName: "browser_pane"
    required property QtObject root
}
