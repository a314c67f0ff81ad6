import QtQuick
import Vantrel
import QtQuick.Layouts

// A settings page's wrapped line: a row title, an explanation, or the result
// line of a change. It takes no room and no gap while its text is empty.
Text {
    id: line
    objectName: "optional_setting_text"

    enum Style { Title, Explanation, Message }
    property int style: OptionalSettingText.Style.Explanation
    // Message style only: shown in the error colour.
    property bool is_error: false

    visible: text.length > 0
    Layout.fillWidth: true
    wrapMode: Text.WordWrap
    font.weight: style === OptionalSettingText.Style.Title ? Font.DemiBold : Font.Normal
    font.pixelSize: style === OptionalSettingText.Style.Explanation ? 12 + Theme.text_size_offset
                                                                     : Theme.body_text_size
    color: style === OptionalSettingText.Style.Explanation ? Theme.text_color
         : style === OptionalSettingText.Style.Message && is_error ? Theme.danger_color
         : Theme.palette_foreground

    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: !visible
}
