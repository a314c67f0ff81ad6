import QtQuick
import QtQuick.Dialogs
import Vantrel

// The window that holds the choose-folder question before any other window
// exists: Qt's own dialog draws inside a window. `outcome`: 0 while open,
// 1 chosen, 2 cancelled (also by closing the window).
ThemedWindow {
    id: host
    objectName: "folder_chooser_window"
    property int outcome: 0
    property alias start_folder: dialog.currentFolder
    readonly property alias chosen_folder: dialog.selectedFolder
    width: 720
    height: 520
    title: dialog.title
    visible: true

    onClosing: if (host.outcome === 0) host.outcome = 2

    FolderDialog {
        id: dialog
        objectName: "folder_dialog"
        parentWindow: host
        onAccepted: host.outcome = 1
        onRejected: host.outcome = 2
    }
    Component.onCompleted: dialog.open()
}
