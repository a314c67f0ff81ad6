import QtQuick
import QtQuick.Layouts
import Vantrel

// A row whose tool buttons share one Tab stop: the last focused one, or the
// first enabled one; the arrow keys move among them (ToolButton).
RowLayout {
    property Item toolbar_current: null
    Accessible.role: Accessible.ToolBar
    Accessible.name: Texts.text(Texts.language, "main_toolbar")
    readonly property Item tab_stop: {
        if (toolbar_current && toolbar_current.enabled && toolbar_current.visible) return toolbar_current
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            if (child.is_tool_button === true && child.enabled && child.visible) return child
        }
        return null
    }
}
