#include "gui/qt/start_up/gui_main.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VantrelPlugin)

int main(int argc, char** argv) { return vantrel::gui::gui_main(argc, argv); }
