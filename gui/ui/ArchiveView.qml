import QtQuick
import Vantrel

// The view of an open archive with its extract panel; it fills the content
// area and reads the main window's state through `root`.
FocusScope {
    id: view
    objectName: "archive_view"
    required property QtObject root
}
