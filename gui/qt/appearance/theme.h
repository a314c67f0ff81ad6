// The look every window reads: the dark flag and how it follows the colour
// scheme (0 follow the system, 1 dark, 2 light), the named colours for both
// modes, lengths, the font, and the standard palette the Qt Quick Controls
// style is given. One instance per process: the windows that share a process
// always share their scheme.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vantrel::gui {

// What font_family() gives while no system family is set.
inline constexpr const char* default_font_family = "Inter";
// Inter has no Thai letters; Qt falls back to this family for them.
inline constexpr const char* thai_font_family = "Noto Sans Thai";

// The NOTIFY signal of a colour follows what its getter reads. Those that depend on the dark flag
// alone use dark_changed; accent and selection also read the platform accent and use
// palette_changed, which a flip of the flag emits as well. A new colour built with pick() fits the
// first group, one that uses platform_accent_ the second, or its bindings miss updates.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(int color_scheme READ color_scheme WRITE set_color_scheme NOTIFY color_scheme_changed)
    Q_PROPERTY(bool dark READ dark NOTIFY dark_changed)

    Q_PROPERTY(QColor window_background READ window_background NOTIFY dark_changed)
    Q_PROPERTY(QColor panel_background READ panel_background NOTIFY dark_changed)
    Q_PROPERTY(QColor card_background READ card_background NOTIFY dark_changed)
    Q_PROPERTY(QColor control_background READ control_background NOTIFY dark_changed)
    Q_PROPERTY(QColor subtle_background READ subtle_background NOTIFY dark_changed)
    Q_PROPERTY(QColor strong_text_color READ strong_text_color NOTIFY dark_changed)
    Q_PROPERTY(QColor text_color READ text_color NOTIFY dark_changed)
    Q_PROPERTY(QColor icon_color READ icon_color NOTIFY dark_changed)
    Q_PROPERTY(QColor muted_text_color READ muted_text_color NOTIFY dark_changed)
    Q_PROPERTY(QColor border_color READ border_color NOTIFY dark_changed)
    Q_PROPERTY(QColor divider_color READ divider_color NOTIFY dark_changed)
    Q_PROPERTY(QColor separator_color READ separator_color NOTIFY dark_changed)
    Q_PROPERTY(QColor highlight_color READ highlight_color NOTIFY dark_changed)
    Q_PROPERTY(QColor success_color READ success_color NOTIFY dark_changed)
    Q_PROPERTY(QColor danger_color READ danger_color NOTIFY dark_changed)
    Q_PROPERTY(QColor overlay_color READ overlay_color NOTIFY dark_changed)
    Q_PROPERTY(QColor shadow_color READ shadow_color NOTIFY dark_changed)

    // The standard palette's colours that own parts show.
    Q_PROPERTY(QColor accent READ accent NOTIFY palette_changed)
    Q_PROPERTY(QColor accent_foreground READ accent_foreground NOTIFY dark_changed)
    Q_PROPERTY(QColor selection READ selection NOTIFY palette_changed)
    Q_PROPERTY(QColor selection_foreground READ selection_foreground NOTIFY dark_changed)
    Q_PROPERTY(QColor palette_foreground READ palette_foreground NOTIFY dark_changed)
    Q_PROPERTY(QColor palette_background READ palette_background NOTIFY dark_changed)
    Q_PROPERTY(QColor palette_alternate_background READ palette_alternate_background NOTIFY dark_changed)
    Q_PROPERTY(QColor palette_control_background READ palette_control_background NOTIFY dark_changed)
    Q_PROPERTY(QColor palette_border READ palette_border NOTIFY dark_changed)

    Q_PROPERTY(int corner_radius READ corner_radius CONSTANT)
    Q_PROPERTY(int padding READ padding CONSTANT)
    Q_PROPERTY(int size_large READ size_large CONSTANT)

    Q_PROPERTY(QString system_font_family READ system_font_family WRITE set_system_font_family NOTIFY font_changed)
    Q_PROPERTY(QString font_family READ font_family NOTIFY font_changed)
    Q_PROPERTY(int text_size_offset READ text_size_offset WRITE set_text_size_offset NOTIFY font_changed)
    Q_PROPERTY(int body_text_size READ body_text_size NOTIFY font_changed)
    Q_PROPERTY(bool language_flag_1 READ language_flag_1 WRITE set_language_flag_1 NOTIFY language_flags_changed)
    Q_PROPERTY(bool language_flag_2 READ language_flag_2 WRITE set_language_flag_2 NOTIFY language_flags_changed)

public:
    // Not default-constructible, so QML takes the process instance from create().
    explicit Theme(QObject* parent);

    // The process's instance, created on first use and never destroyed.
    static Theme& instance();
    // The factory QML calls for the singleton; both arguments are ignored and the result is the
    // object instance() gives, so C++ and QML change the same state.
    static Theme* create(QQmlEngine*, QJSEngine*);

    int color_scheme() const { return color_scheme_; }
    // The same value changes nothing.
    void set_color_scheme(int scheme);
    // What the system reports; followed while the scheme is 0.
    void set_system_dark(bool dark);
    // A platform accent of alpha 0 is none.
    void set_platform_accent(const QColor& accent);
    // Schemes 1 and 2 fix the answer; every other value, not just 0, gives what the system last
    // reported.
    bool dark() const;

    // The light value comes first, the dark one second, each as RRGGBBAA: 0x070B14FF is red 7,
    // green 11, blue 20, fully opaque.
    QColor window_background() const { return pick(0xFFFFFFFF, 0x070B14FF); }
    QColor panel_background() const { return pick(0xF5F6F8FF, 0x0D1322FF); }
    QColor card_background() const { return pick(0xFFFFFFFF, 0x111A2CFF); }
    QColor control_background() const { return pick(0xFFFFFFFF, 0x0D1322FF); }
    QColor subtle_background() const { return pick(0xF5F6F8FF, 0x0D1322FF); }
    QColor strong_text_color() const { return pick(0x0B1220FF, 0xF3F6FBFF); }
    QColor text_color() const { return pick(0x2B3445FF, 0xC9D2E0FF); }
    // Tied to the text colour on purpose of one value: a change to text_color() changes the icons
    // too.
    QColor icon_color() const { return text_color(); }
    QColor muted_text_color() const { return pick(0x6B7383FF, 0x8592A8FF); }
    QColor border_color() const { return pick(0xE3E6ECFF, 0x1F2A40FF); }
    // Dividers and separators share the border's value, so the three change together.
    QColor divider_color() const { return border_color(); }
    QColor separator_color() const { return border_color(); }
    // Translucent, alpha 31 of 255 (about 12 %) in light and 41 (about 16 %) in dark, so what
    // shows depends on the surface beneath.
    QColor highlight_color() const { return pick(0x0A6CFF1F, 0x3B8BFF29); }
    QColor success_color() const { return pick(0x0F7B0FFF, 0x6CCB5FFF); }
    QColor danger_color() const { return pick(0xC42B1CFF, 0xFF99A4FF); }
    // Black in both modes; only the alpha differs, 89 of 255 (about 35 %) in light and 160 (about
    // 63 %) in dark.
    QColor overlay_color() const { return pick(0x00000059, 0x000000A0); }
    QColor shadow_color() const { return pick(0x00000040, 0x00000080); }

    QColor accent() const;
    // Chosen by the mode alone, white in light and black in dark. The platform accent has no part
    // in it, which is why dark_changed is enough to notify it.
    QColor accent_foreground() const { return pick(0xFFFFFFFF, 0x000000FF); }
    QColor selection() const;
    QColor selection_foreground() const { return accent_foreground(); }
    // In light mode black at alpha 230 of 255 (about 90 %), in dark mode opaque white.
    QColor palette_foreground() const { return pick(0x000000E6, 0xFFFFFFFF); }
    QColor palette_background() const { return pick(0xFAFAFAFF, 0x1C1C1CFF); }
    QColor palette_alternate_background() const { return pick(0xF0F0F0FF, 0x2C2C2CFF); }
    // White in both modes: alpha 179 of 255 (about 70 %) in light, but only 15 (about 6 %) in
    // dark, where it just lifts the surface below.
    QColor palette_control_background() const { return pick(0xFFFFFFB3, 0xFFFFFF0F); }
    QColor palette_border() const { return pick(0x00000073, 0xFFFFFF14); }

    int corner_radius() const { return 10; }
    int padding() const { return 20; }
    int size_large() const { return 18; }

    QString system_font_family() const { return system_font_family_; }
    void set_system_font_family(const QString& family);
    QString font_family() const;
    int text_size_offset() const { return text_size_offset_; }
    void set_text_size_offset(int offset);
    // An offset of 0 gives 12, 2 gives 14 and -2 gives 10. It is derived on each read, so
    // font_changed covers it without a field of its own.
    int body_text_size() const { return text_size_offset_ + 12; }
    bool language_flag_1() const { return language_flag_1_; }
    void set_language_flag_1(bool on);
    bool language_flag_2() const { return language_flag_2_; }
    void set_language_flag_2(bool on);

    // #RRGGBBAA
    static QColor rgba(quint32 value);

signals:
    // Emitted for each new scheme, even when the dark flag stays: going from 0 to 1 while the
    // system is already dark emits this and nothing else.
    void color_scheme_changed();
    // Emitted only when the result of dark() flips; a system report that arrives while the scheme
    // is 1 or 2 is stored without it.
    void dark_changed();
    void palette_changed();
    // Shared by the family and the size offset, so a change of either makes bindings to both read
    // again.
    void font_changed();
    void language_flags_changed();

private:
    QColor pick(quint32 light, quint32 dark) const { return rgba(this->dark() ? dark : light); }
    // Call it after the field is changed, with the value dark() had before the change.
    void update_dark(bool was_dark);

    int color_scheme_ = 0;
    // Kept up to date under a fixed scheme too, so a return to scheme 0 shows the latest report at
    // once.
    bool system_dark_ = false;
    // Starts with alpha 0, that is, with no platform accent.
    QColor platform_accent_ = QColor(0, 0, 0, 0);
    // Empty means none was given, and default_font_family is used.
    QString system_font_family_;
    int text_size_offset_ = 0;
    bool language_flag_1_ = false;
    bool language_flag_2_ = false;
};

}  // namespace vantrel::gui
