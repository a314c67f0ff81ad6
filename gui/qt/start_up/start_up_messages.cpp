/*
 * Collects Qt's messages in a locked list while its handler is installed. A fatal message joins
 * them into one line and ends the process; otherwise the release puts the previous handler back
 * and replays the list in order. Hold has to come before release, which reads the handler that
 * hold saved.
 */
#include "gui/qt/start_up/start_up_messages.h"

#include <QStringList>

#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace vantrel::gui {

namespace {

struct HeldMessage {
    QtMsgType type;
    const char* category;  // Qt's categories are static strings
    QString text;
};

std::mutex held_lock;
QList<HeldMessage> held_messages;
QtMessageHandler previous_handler = nullptr;

QString first_line(const QString& text) {
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

void start_up_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::lock_guard lock(held_lock);
    if (type != QtFatalMsg) {
        held_messages.append({type, context.category, text});
        return;
    }
    QStringList held;
    for (const HeldMessage& message : held_messages) held.append(message.text);
    // Held "a" and "" with fatal "c" give "vantrel-gui: starting the window system: a: c". Qt
    // aborts once a handler returns from a fatal message, so this one ends in _exit.
    const std::string line = window_system_failure_line(held, text) + "\n";
    (void)!write(STDERR_FILENO, line.data(), line.size());
    _exit(1);
}

}  // namespace

std::string window_system_failure_line(const QStringList& held, const QString& fatal) {
    QStringList parts{QStringLiteral("vantrel-gui: starting the window system")};
    for (const QString& text : held) {
        const QString line = first_line(text);
        if (!line.isEmpty()) parts.append(line);
    }
    parts.append(first_line(fatal));
    return parts.join(QStringLiteral(": ")).toStdString();
}

void hold_start_up_messages() { previous_handler = qInstallMessageHandler(start_up_handler); }

void release_start_up_messages() {
    QList<HeldMessage> held;
    {
        std::lock_guard lock(held_lock);
        held.swap(held_messages);
        qInstallMessageHandler(previous_handler);
    }
    // Replayed without the lock, from a list of its own.
    for (const HeldMessage& message : held) {
        // File, line and function were not held, so a message pattern finds them empty here.
        const QMessageLogContext context(nullptr, 0, nullptr, message.category);
        if (previous_handler) {
            previous_handler(message.type, context, message.text);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(message.type, context, message.text)));
        }
    }
}

}  // namespace vantrel::gui
