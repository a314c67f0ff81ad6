#include "gui/qt/start_up/gui_main.h"
#include "platform/last_resort.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VantrelPlugin)

// Before every other initialiser of the program: a failure there ends with a line, not an abort.
__attribute__((constructor(101))) static void install_last_resort_first() {
    vantrel::platform::install_last_resort("vantrel-gui: ");
}

int main(int argc, char** argv) { return vantrel::gui::gui_main(argc, argv); }
