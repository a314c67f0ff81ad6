import QtQuick
import Vantrel
import QtQuick.Controls

// A push button of the dialogs. Qt's buttons press on Space only; Enter is
// handled here so it never travels on to the dialog.
Button {
    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
}
