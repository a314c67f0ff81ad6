// A question to the desktop portal's FileChooser (OpenFile), asked without
// blocking: the folder to start in, folder or file mode, named filters, and
// the owner's window for the desktop to put its chooser over.
#pragma once

#include "gui/qt/choosers/chooser.h"

class QObject;
class QWindow;

namespace vantrel::gui {

enum class PortalOutcome {
    Chosen,
    Cancelled,
    Failed,  // the portal could not be asked or gave no chooser
};

using PortalAnswer = std::function<void(PortalOutcome outcome, ChosenPaths paths)>;

// `accept_label` names the desktop chooser's accept button. The answer comes
// once, on the UI thread. The returned request lives until then; its slot
// close() ends the desktop's chooser, answering Cancelled.
QObject* ask_portal(QWindow* owner, const ChooserQuestion& question, const QString& accept_label, PortalAnswer answer);

}  // namespace vantrel::gui
