/*
 * Asks for one folder while the caller waits, with a window loaded from the program's QML
 * resources. The host object is created in two steps so its properties can be set in between, then
 * a local event loop runs until the host's outcome is no longer 0.
 */
#include "gui/qt/folder_question.h"

#include "gui/qt/ui_process.h"

#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace vantrel::gui {

std::optional<std::filesystem::path> choose_folder_with_dialog(const QString& title,
                                                               const std::filesystem::path& start) {
    QQmlEngine engine;
    prepare_engine(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Vantrel/FolderChooserWindow.qml")));
    if (component.isError()) {
        std::fprintf(stderr, "vantrel-gui: %s\n", component.errorString().trimmed().toUtf8().constData());
        return std::nullopt;
    }
    // beginCreate leaves the object unfinished, with its completion handlers not yet run;
    // completeCreate below must follow once the title and start folder are set.
    std::unique_ptr<QObject> host(component.beginCreate(engine.rootContext()));
    if (!host) return std::nullopt;
    // Set before the window shows and the dialog opens.
    if (QObject* dialog = host->findChild<QObject*>(QStringLiteral("folder_dialog"))) {
        dialog->setProperty("title", title);
    }
    if (!start.empty()) {
        host->setProperty("start_folder", QUrl::fromLocalFile(QString::fromStdString(start.string())));
    }
    component.completeCreate();
    QEventLoop loop;
    QObject::connect(host.get(), SIGNAL(outcomeChanged()), &loop, SLOT(quit()));
    // The outcome may already be set during completeCreate, before the connection existed; waiting
    // then would miss the change.
    if (host->property("outcome").toInt() == 0) loop.exec();
    const bool chosen = host->property("outcome").toInt() == 1;
    if (auto* window = qobject_cast<QWindow*>(host.get())) window->hide();
    if (!chosen) return std::nullopt;
    const QUrl folder = host->property("chosen_folder").toUrl();
    if (!folder.isLocalFile()) return std::nullopt;
    return std::filesystem::path(folder.toLocalFile().toStdString());
}

}  // namespace vantrel::gui
