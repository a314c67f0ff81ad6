// The yardstick for the windowed program's start-up: a bare Qt Quick window
// (one rectangle and one line of text, no controls), started and timed as
// vantrel-gui is (VANTREL_REPORT_FIRST_FRAME).
#include "gui/qt/first_frame_report.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    vantrel::gui::report_first_frame_if_asked(app);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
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
