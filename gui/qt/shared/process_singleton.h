// The QML singletons of this program are one C++ object per process: every
// engine gets that object, and C++ keeps it.
#pragma once

#include <QJSEngine>

namespace vantrel::gui {

template <typename T>
T* process_instance_for_qml() {
    static T* instance = new T(nullptr);
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

}  // namespace vantrel::gui
