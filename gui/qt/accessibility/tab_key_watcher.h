// Reports Tab and Shift+Tab pressed while the focus is inside `scope`; it
// never takes the keys.
#pragma once

#include "gui/qt/accessibility/scope_key_watch.h"

#include <QtQml/qqmlregistration.h>

namespace vantrel::gui {

class TabKeyWatcher : public ScopeKeyWatch {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit TabKeyWatcher(QObject* parent = nullptr);

signals:
    void tab_pressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace vantrel::gui
