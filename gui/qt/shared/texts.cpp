/*
 * Serves QML with translated texts from one object per process. A lookup finds the entry by key,
 * converts the arguments to UTF-8 and fills the entry in the language the caller passed, not the
 * stored one. The stored language exists for bindings to read and to signal its changes.
 */
#include "gui/qt/shared/texts.h"

#include "gui/qt/shared/process_singleton.h"
#include "gui/texts/text_catalogue.h"
#include "gui/texts/translate.h"
#include "gui/texts/ui_language.h"

#include <string>
#include <vector>

namespace vantrel::gui {

namespace {

std::vector<std::string> utf8_args(const QStringList& args) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(args.size()));
    for (const QString& arg : args) out.push_back(arg.toStdString());
    return out;
}

// A negative number means English; any other is cast as it stands.
UiLanguage language_of(int language) { return language < 0 ? ui_english : static_cast<UiLanguage>(language); }

}  // namespace

Texts::Texts(QObject* parent) : QObject(parent), language_(current_ui_language()) {}

Texts& Texts::instance() { return *process_instance_for_qml<Texts>(); }

Texts* Texts::create(QQmlEngine*, QJSEngine*) { return &instance(); }

void Texts::set_language(UiLanguage language) {
    // Set before the signal, so that bindings evaluated again and plain text functions agree on
    // the new language. It is set even when this object already holds that language.
    set_current_ui_language(language);
    if (language == language_) return;
    language_ = language;
    emit language_changed();
}

QString Texts::text(int language, const QString& key, const QStringList& args) const {
    const TextPair* pair = find_text(key.toStdString());
    if (!pair) {
        // The key itself is returned, so the faulty spot shows in the window.
        qWarning("Texts: no text named \"%s\"", qPrintable(key));
        return key;
    }
    const std::vector<std::string> filled = utf8_args(args);
    return QString::fromStdString(translate_pair(*pair, language_of(language), filled));
}

QString Texts::plural(int language, const QString& key, int count, const QStringList& args) const {
    const PluralText* plural = find_plural(key.toStdString());
    if (!plural) {
        qWarning("Texts: no plural text named \"%s\"", qPrintable(key));
        return key;
    }
    const std::vector<std::string> filled = utf8_args(args);
    return QString::fromStdString(translate_plural(*plural, language_of(language), filled, count));
}

QString Texts::row_columns(const QStringList& cells) const {
    QStringList shown;
    // Empty cells are dropped before joining: "TXT file", "" and "2 B" give "TXT file, 2 B", with
    // no doubled comma.
    for (const QString& cell : cells) {
        if (!cell.isEmpty()) shown.append(cell);
    }
    return shown.join(QStringLiteral(", "));
}

}  // namespace vantrel::gui
