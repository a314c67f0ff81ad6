// The keys every listing shares beside its arrows: Home, End, Page Up and
// Page Down, and type-ahead on the rows' `name` role of its model, timed by
// the desktop's keyboard input interval. A listing asks it for the row to
// make current and moves there as its arrows do.
#pragma once

#include "gui/main_window/list_keys.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace vantrel::gui {

class ListKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel* model READ model WRITE set_model NOTIFY model_changed)

public:
    // Returned for a key that is not one of these.
    static constexpr int not_taken = -2;

    explicit ListKeys(QObject* parent = nullptr);

    QAbstractItemModel* model() const { return model_; }
    void set_model(QAbstractItemModel* model);

    // The row Home, End, Page Up or Page Down makes current in a list of
    // `count` rows, `page` of them in view; -1 in an empty list.
    Q_INVOKABLE int jumped_row(int key, int current, int count, int page) const;
    // The row whose name starts with what was typed; -1 when none does.
    Q_INVOKABLE int typed_row(const QString& text, int modifiers, int current);

signals:
    void model_changed();

private:
    QPointer<QAbstractItemModel> model_;
    main_window::TypeAhead type_ahead_;
};

}  // namespace vantrel::gui
