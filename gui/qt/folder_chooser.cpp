/*
 * Asks for one folder while the caller waits: a FolderDialog is built from inline QML, and a local
 * event loop runs until its outcome property changes.
 */
#include "gui/qt/folder_chooser.h"

#include "gui/qt/ui_process.h"

#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace vantrel::gui {

std::optional<std::filesystem::path> choose_folder_with_dialog(const QString& title,
                                                               const std::filesystem::path& start) {
    // Declared before the dialog so that it is destroyed after it.
    QQmlEngine engine;
    prepare_engine(engine);
    QQmlComponent component(&engine);
    // The outcome as a property, so a plain connection can end the local loop.
    component.setData("import QtQuick.Dialogs\n"
                      "FolderDialog { property int outcome: 0; onAccepted: outcome = 1; onRejected: outcome = 2 }\n",
                      QUrl());
    std::unique_ptr<QObject> dialog(component.create());
    if (!dialog) {
        std::fprintf(stderr, "vantrel-gui: %s\n", component.errorString().trimmed().toUtf8().constData());
        return std::nullopt;
    }
    dialog->setProperty("title", title);
    if (!start.empty()) {
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(QString::fromStdString(start.string())));
    }
    QEventLoop loop;
    // The signal exists only in the QML type's meta-object, so it is connected by its text; this
    // happens before the dialog opens.
    QObject::connect(dialog.get(), SIGNAL(outcomeChanged()), &loop, SLOT(quit()));
    QMetaObject::invokeMethod(dialog.get(), "open");
    loop.exec();
    // Only 1 means accepted; 2 is a rejection, and 0 remains if something else ended the loop.
    if (dialog->property("outcome").toInt() != 1) return std::nullopt;
    const QUrl folder = dialog->property("selectedFolder").toUrl();
    if (!folder.isLocalFile()) return std::nullopt;
    return std::filesystem::path(folder.toLocalFile().toStdString());
}

}  // namespace vantrel::gui
