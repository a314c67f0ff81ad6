#include "gui/qt/folder_chooser.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

namespace vantrel::gui {

FolderDialogAnswer::FolderDialogAnswer(QObject* dialog, FolderAnswer answer)
    : QObject(dialog), dialog_(dialog), answer_(std::move(answer)) {
    connect(dialog, SIGNAL(accepted()), this, SLOT(accepted()));
    connect(dialog, SIGNAL(rejected()), this, SLOT(rejected()));
}

void FolderDialogAnswer::accepted() {
    const QUrl folder = dialog_ ? dialog_->property("selectedFolder").toUrl() : QUrl();
    if (!folder.isLocalFile()) return finish(std::nullopt);
    finish(std::filesystem::path(folder.toLocalFile().toStdString()));
}

void FolderDialogAnswer::rejected() { finish(std::nullopt); }

void FolderDialogAnswer::finish(std::optional<std::filesystem::path> folder) {
    FolderAnswer answer = std::move(answer_);
    answer_ = nullptr;
    if (dialog_) dialog_->deleteLater();
    if (answer) answer(std::move(folder));
}

void choose_folder(QQuickWindow* window, const std::filesystem::path& start, FolderAnswer answer) {
    QQmlEngine* engine = qmlEngine(window);
    if (!engine) engine = qmlEngine(window->contentItem());
    if (!engine) return answer(std::nullopt);
    QQmlComponent component(engine);
    component.setData("import QtQuick.Dialogs\nFolderDialog {}", QUrl());
    QObject* dialog = component.create();
    if (!dialog) return answer(std::nullopt);
    dialog->setParent(window);
    dialog->setProperty("parentWindow", QVariant::fromValue(static_cast<QWindow*>(window)));
    if (!start.empty()) dialog->setProperty("currentFolder", QUrl::fromLocalFile(QString::fromStdString(start.string())));
    new FolderDialogAnswer(dialog, std::move(answer));
    QMetaObject::invokeMethod(dialog, "open");
}

}  // namespace vantrel::gui
