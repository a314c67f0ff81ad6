// The yardstick for the windowed program's start-up: a bare Qt Quick window
// (one rectangle and one line of text, no controls), started and timed as
// vantrel-gui is (VANTREL_REPORT_FIRST_FRAME). With --controls it shows a few
// Qt Quick Controls instead, to tell the toolkit's share from the program's.
#include "gui/qt/start_up/first_frame_report.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include <cstring>

int main(int argc, char** argv) {
    const bool with_controls = argc > 1 && std::strcmp(argv[1], "--controls") == 0;
    QGuiApplication app(argc, argv);
    vantrel::gui::report_first_frame_if_asked(app);
    QQmlApplicationEngine engine;
    engine.loadData(with_controls ? R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
Window {
    width: 480
    height: 320
    visible: true
    title: "Bare"
    ColumnLayout {
        anchors.centerIn: parent
        Button { text: "OK" }
        TextField { text: "Bare Qt Quick window" }
        CheckBox { text: "Check" }
        ComboBox { model: ["One", "Two"] }
    }
}
)"
                                  : R"(
import QtQuick
Window {
    width: 480
    height: 320
    visible: true
    title: "Bare"
    Rectangle {
        anchors.fill: parent
        color: "white"
        Text { anchors.centerIn: parent; text: "Bare Qt Quick window" }
    }
}
)");
    if (engine.rootObjects().isEmpty()) return 1;
    return app.exec();
}
