import QtQuick
import QtQuick.Dialogs

// The folder dialog for the default destination: one answer, the chosen
// folder or an empty address when cancelled.
FolderDialog {
    objectName: "destination_folder_dialog"
    signal answered(url folder)
    onAccepted: answered(selectedFolder)
    onRejected: answered("")
}
