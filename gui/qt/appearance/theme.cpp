/*
 * Holds the process's one look and announces a change only when a value really differs. Each
 * setter compares, stores and then emits, so a listener that reads back on the signal sees the new
 * state. The scheme and the system's report, the two inputs of the dark flag, both go through
 * update_dark, which speaks only when the combined result flips. Mode colours are worked out on
 * each read from the current flag, the accents from the platform accent too.
 */
#include "gui/qt/appearance/theme.h"

#include "gui/qt/appearance/accent_rule.h"
#include "gui/qt/shared/process_singleton.h"

namespace vantrel::gui {

Theme::Theme(QObject* parent) : QObject(parent) {}

Theme& Theme::instance() { return *process_instance_for_qml<Theme>(); }

Theme* Theme::create(QQmlEngine*, QJSEngine*) { return &instance(); }

// 0x0078D4FF gives red 0, green 120, blue 212, alpha 255.
QColor Theme::rgba(quint32 value) {
    return QColor(static_cast<int>(value >> 24), static_cast<int>((value >> 16) & 0xFF),
                  static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF));
}

bool Theme::dark() const {
    if (color_scheme_ == 1) return true;
    if (color_scheme_ == 2) return false;
    return system_dark_;
}

void Theme::update_dark(bool was_dark) {
    if (dark() == was_dark) return;
    emit dark_changed();
    // accent and selection notify through this signal, so dark_changed alone would leave their
    // bindings stale.
    emit palette_changed();
}

void Theme::set_color_scheme(int scheme) {
    if (scheme == color_scheme_) return;
    // Taken before the field is written, since dark() reads it; afterwards a flip could not be
    // seen.
    const bool was_dark = dark();
    color_scheme_ = scheme;
    emit color_scheme_changed();
    update_dark(was_dark);
}

void Theme::set_system_dark(bool dark) {
    if (dark == system_dark_) return;
    const bool was_dark = this->dark();
    system_dark_ = dark;
    update_dark(was_dark);
}

void Theme::set_platform_accent(const QColor& accent) {
    if (accent == platform_accent_) return;
    platform_accent_ = accent;
    emit palette_changed();
}

QColor Theme::accent() const { return apply_accent(pick(0x005FB8FF, 0x60CDFFFF), platform_accent_); }
QColor Theme::selection() const { return apply_accent(rgba(0x0078D4FF), platform_accent_); }

void Theme::set_system_font_family(const QString& family) {
    if (family == system_font_family_) return;
    system_font_family_ = family;
    emit font_changed();
}

QString Theme::font_family() const {
    return system_font_family_.isEmpty() ? QString::fromLatin1(default_font_family) : system_font_family_;
}

void Theme::set_text_size_offset(int offset) {
    if (offset == text_size_offset_) return;
    text_size_offset_ = offset;
    emit font_changed();
}

void Theme::set_language_flag_1(bool on) {
    if (on == language_flag_1_) return;
    language_flag_1_ = on;
    emit language_flags_changed();
}

void Theme::set_language_flag_2(bool on) {
    if (on == language_flag_2_) return;
    language_flag_2_ = on;
    emit language_flags_changed();
}

}  // namespace vantrel::gui
