/*
 * Opens a Qt Quick file dialog built at run time and passes the chosen local paths to a callback.
 * The function sets the dialog up and returns at once; a helper object owned by the dialog waits
 * for accepted or rejected, then answers and disposes of both. An empty list stands for a cancel
 * and for a dialog that could not be made.
 */
#include "gui/qt/main_window/file_chooser.h"

#include <QFile>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QUrl>

namespace vantrel::gui {

namespace {

// Carries one dialog's answer; deletes the dialog when it arrives.
class FileDialogAnswer : public QObject {
    Q_OBJECT

public:
    FileDialogAnswer(QObject* dialog, std::function<void(ChosenFiles)> answer)
        : QObject(dialog), dialog_(dialog), answer_(std::move(answer)) {
        // The dialog's type comes from QML and is known here only as QObject, so its signals are
        // connected by name.
        connect(dialog, SIGNAL(accepted()), this, SLOT(accepted()));
        connect(dialog, SIGNAL(rejected()), this, SLOT(rejected()));
    }

private slots:
    void accepted() {
        ChosenFiles files;
        if (dialog_) {
            for (const QUrl& url : dialog_->property("selectedFiles").value<QList<QUrl>>()) {
                // URLs that are not local files have no path to open and are left out.
                if (url.isLocalFile()) files.emplace_back(QFile::encodeName(url.toLocalFile()).toStdString());
            }
        }
        finish(std::move(files));
    }
    void rejected() { finish({}); }

private:
    void finish(ChosenFiles files) {
        // Moving the callback out first means a second signal finds it empty, so it is called at
        // most once.
        auto answer = std::move(answer_);
        answer_ = nullptr;
        // Deletion is deferred because this runs inside the dialog's own signal, and the dialog
        // owns this object.
        if (dialog_) dialog_->deleteLater();
        if (answer) answer(std::move(files));
    }

    QPointer<QObject> dialog_;
    std::function<void(ChosenFiles)> answer_;
};

}  // namespace

void choose_files_with_dialog(QQuickWindow* owner, const QString& title, const std::filesystem::path& start, bool many,
                              const std::vector<std::string>& patterns, std::function<void(ChosenFiles)> answer) {
    QQmlEngine* engine = owner ? qmlEngine(owner) : nullptr;
    if (!engine && owner) engine = qmlEngine(owner->contentItem());
    if (!engine) return answer({});
    QQmlComponent component(engine);
    component.setData("import QtQuick.Dialogs\nFileDialog {}", QUrl());
    QObject* dialog = component.create();
    if (!dialog) return answer({});
    // The window becomes the owner, so a dialog still open goes with it.
    dialog->setParent(owner);
    dialog->setProperty("parentWindow", QVariant::fromValue(static_cast<QWindow*>(owner)));
    dialog->setProperty("fileMode", many ? 1 : 0);
    if (!title.isEmpty()) dialog->setProperty("title", title);
    if (!patterns.empty()) {
        QStringList globs;
        for (const std::string& pattern : patterns) globs.append(QString::fromStdString(pattern));
        // Patterns "*.zip" and "*.7z" become the one filter "(*.zip *.7z)", followed by one for
        // all files.
        dialog->setProperty("nameFilters", QStringList{QStringLiteral("(%1)").arg(globs.join(QLatin1Char(' '))),
                                                       QStringLiteral("(*)")});
    }
    if (!start.empty()) {
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(start.native()))));
    }
    // Connected before open, so no answer can be missed.
    new FileDialogAnswer(dialog, std::move(answer));
    QMetaObject::invokeMethod(dialog, "open");
}

}  // namespace vantrel::gui

#include "file_chooser.moc"
