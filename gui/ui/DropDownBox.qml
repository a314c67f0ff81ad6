import QtQuick
import QtQuick.Controls

// A combo box with the desktop's keys: Alt+Down, Alt+Up and F4 open its list
// and close it again, choosing nothing; an entry is chosen only by Return or
// a click in the list. Qt's box reads Alt+Down as Down and takes the next
// entry at once. Space opens the list as before.
ComboBox {
    id: box
    Keys.onPressed: (event) => {
        const modifiers = event.modifiers & ~Qt.KeypadModifier
        const opens = ((event.key === Qt.Key_Down || event.key === Qt.Key_Up) && modifiers === Qt.AltModifier)
                      || (event.key === Qt.Key_F4 && modifiers === Qt.NoModifier)
        if (!opens) return
        event.accepted = true
        if (box.popup.visible) box.popup.close()
        else box.popup.open()
    }
}
