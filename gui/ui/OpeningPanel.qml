import QtQuick
import Vantrel

// While an archive opens: the busy gauge with the reading progress, centred.
FocusScope {
    id: panel
    objectName: "opening_panel"
    required property QtObject root

    readonly property string text: root.state.reading_progress_text !== ""
                                   ? root.state.reading_progress_text
                                   : Texts.text(Texts.language, "main_opening", [root.state.archive_path_text])

    TextMetrics {
        id: metrics
        text: panel.text
    }
    GaugePanel {
        objectName: "opening_gauge"
        anchors.centerIn: parent
        // Its natural size: the gauge, the gap and the whole line, inside the area.
        width: Math.min(Math.ceil(metrics.advanceWidth) + 24, panel.width - 40)
        height: 24
        text: panel.text
        fraction: panel.root.state.reading_progress_text !== "" ? panel.root.state.reading_fraction : -1
    }
}
