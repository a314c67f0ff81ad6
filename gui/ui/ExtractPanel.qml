import QtQuick
import Vantrel

// The extract panel of the archive view: destination, options, disk space
// and the job of the window; it reads the main window's state through `root`.
FocusScope {
    id: panel
    objectName: "extract_panel"
    required property QtObject root
}
