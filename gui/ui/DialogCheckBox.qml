import QtQuick
import Vantrel
import QtQuick.Controls

// A check box of the dialogs; Enter toggles it like Space does.
CheckBox {
    id: box
    Accessible.role: Accessible.CheckBox
    Accessible.name: text

    function user_toggle() {
        if (!enabled)
            return
        toggle()
        toggled()
    }
    Keys.onReturnPressed: user_toggle()
    Keys.onEnterPressed: user_toggle()
}
