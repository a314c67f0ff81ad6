// The text table for QML. Bindings pass Texts.language as the first argument,
// so every bound text is evaluated again when the language changes (a C++
// method reading the language itself would give the binding no dependency).
// One instance per process; an unknown key is a markup fault and warns.
#pragma once

#include "gui/texts/text_pair.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vantrel::gui {

class Texts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int language READ language NOTIFY language_changed)

public:
    // Not default-constructible, so QML takes the process instance from create().
    explicit Texts(QObject* parent);

    static Texts& instance();
    static Texts* create(QQmlEngine*, QJSEngine*);

    int language() const { return static_cast<int>(language_); }
    // Also the language every plain text function reads.
    void set_language(UiLanguage language);

    // The pair named `key` in that language, "{}" and "{N}" filled from args.
    Q_INVOKABLE QString text(int language, const QString& key, const QStringList& args = {}) const;
    // The plural named `key`: the count chooses the form; args fill it.
    Q_INVOKABLE QString plural(int language, const QString& key, int count, const QStringList& args = {}) const;
    // A listing row's columns after its name, as a reader says them: the
    // cells that show a text, joined by ", " ("TXT file, 2 B, 2026-12-28 12:38").
    Q_INVOKABLE QString row_columns(const QStringList& cells) const;

signals:
    void language_changed();

private:
    UiLanguage language_;
};

}  // namespace vantrel::gui
