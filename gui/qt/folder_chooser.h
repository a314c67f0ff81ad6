// Asks for a folder with QtQuick.Dialogs' FolderDialog over a window; the
// answer arrives later, once, through a callback (nothing on cancel).
#pragma once

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>

class QQuickWindow;

namespace vantrel::gui {

using FolderAnswer = std::function<void(std::optional<std::filesystem::path>)>;

void choose_folder(QQuickWindow* window, const std::filesystem::path& start, FolderAnswer answer);

// Carries one dialog's answer; deletes itself and the dialog when it arrives.
class FolderDialogAnswer : public QObject {
    Q_OBJECT

public:
    FolderDialogAnswer(QObject* dialog, FolderAnswer answer);

private slots:
    void accepted();
    void rejected();

private:
    void finish(std::optional<std::filesystem::path> folder);

    QPointer<QObject> dialog_;
    FolderAnswer answer_;
};

}  // namespace vantrel::gui
