/*
 * Answers a listing's key presses with the row to make current. Jump keys are pure arithmetic on
 * the numbers the caller passes, while typed letters go through a type-ahead state that lives as
 * long as the object and searches the model's names. Both return not_taken for input that is not
 * theirs.
 */
#include "gui/qt/shared/list_keys.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <chrono>

namespace vantrel::gui {

namespace {

// A steady clock, so setting the system time cannot stretch or cut the pause between letters.
int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::vector<std::string> row_names(const QAbstractItemModel* model) {
    std::vector<std::string> names;
    if (!model) return names;
    // The role is found by its name in the model; without one the list is empty, as with no model.
    const int role = model->roleNames().key(QByteArrayLiteral("name"), -1);
    if (role < 0) return names;
    const int count = model->rowCount();
    names.reserve(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row) names.push_back(model->data(model->index(row, 0), role).toString().toStdString());
    return names;
}

}  // namespace

ListKeys::ListKeys(QObject* parent) : QObject(parent), type_ahead_(QGuiApplication::styleHints()->keyboardInputInterval()) {}

void ListKeys::set_model(QAbstractItemModel* model) {
    if (model_ == model) return;
    model_ = model;
    emit model_changed();
}

int ListKeys::jumped_row(int key, int current, int count, int page) const {
    using main_window::ListJump;
    switch (key) {
    case Qt::Key_Home:
        return main_window::row_after_jump(ListJump::first, current, count, page);
    case Qt::Key_End:
        return main_window::row_after_jump(ListJump::last, current, count, page);
    case Qt::Key_PageUp:
        return main_window::row_after_jump(ListJump::page_up, current, count, page);
    case Qt::Key_PageDown:
        return main_window::row_after_jump(ListJump::page_down, current, count, page);
    default:
        return not_taken;
    }
}

int ListKeys::typed_row(const QString& text, int modifiers, int current) {
    // Ctrl, Alt and Meta make shortcuts and access keys, not letters.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return not_taken;
    const std::string typed = text.toStdString();
    const int64_t now = now_ms();
    // Asked first, because row_names copies the name of every row.
    if (!type_ahead_.takes(typed, now)) return not_taken;
    return type_ahead_.find(typed, now, current, row_names(model_));
}

}  // namespace vantrel::gui
