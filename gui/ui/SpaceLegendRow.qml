import QtQuick
import Vantrel

// One line of the disk-space legend: a label that wraps on the left and a
// one-line value on the right, bold for the way the plan runs, in the warning
// colour when it does not fit, neutral once the job has ended.
Item {
    id: row
    property string label
    property string value
    property bool warning: false
    property bool emphasised: false
    property bool job_ended: false
    implicitHeight: Math.max(label_text.implicitHeight, value_text.implicitHeight)

    Text {
        id: label_text
        objectName: "legend_label"
        width: Math.max(0, row.width - 12 - value_text.width)
        text: row.label
        color: Theme.text_color
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        id: value_text
        objectName: "legend_value"
        x: row.width - width
        width: implicitWidth
        text: row.value
        horizontalAlignment: Text.AlignRight
        font.weight: row.emphasised ? Font.DemiBold : Font.Normal
        color: row.warning ? Theme.danger_color : row.job_ended ? Theme.text_color : Theme.palette_foreground
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
