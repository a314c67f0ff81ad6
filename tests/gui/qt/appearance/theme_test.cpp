/*
 * Checks the light and dark switching, colours and fonts of a theme object, and the rule that
 * tints a palette colour with an accent. The theme tests each build their own object, drive it
 * through its setters and read the result back through getters, named properties or signal spies.
 * The accent tests call a plain function on colours and need no theme object, so they can compare
 * exact channels.
 */
#include "gui/qt/appearance/accent_rule.h"
#include "gui/qt/appearance/theme.h"
#include "gui/qt/shared/ui_language_step.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vantrel::gui {
namespace {

// Scheme 1 is dark and 2 is light whatever the system says; 0 takes the system's value, so only
// the last two rows depend on system_dark for their result.
TEST(Theme, DarkFollowsSchemeAndSystem) {
    const struct {
        int scheme;
        bool system_dark;
        bool dark;
    } cases[] = {{1, false, true}, {1, true, true}, {2, true, false}, {2, false, false},
                 {0, true, true},  {0, false, false}};
    for (const auto& c : cases) {
        Theme theme(nullptr);
        theme.set_system_dark(c.system_dark);
        theme.set_color_scheme(c.scheme);
        EXPECT_EQ(theme.dark(), c.dark) << c.scheme << " " << c.system_dark;
    }
}

// The three counted changes are light to dark by the system, dark to light by scheme 2, and back
// to dark by scheme 0. The two system switches made under scheme 2 must add none, yet the last of
// them has to be remembered for scheme 0 to give dark.
TEST(Theme, FollowsASystemSwitchOnlyWhileFollowingTheSystem) {
    Theme theme(nullptr);
    QSignalSpy dark_changes(&theme, &Theme::dark_changed);
    theme.set_system_dark(true);
    EXPECT_TRUE(theme.dark());
    theme.set_color_scheme(2);
    theme.set_system_dark(false);
    theme.set_system_dark(true);
    EXPECT_FALSE(theme.dark());
    theme.set_color_scheme(0);
    EXPECT_TRUE(theme.dark());
    EXPECT_EQ(dark_changes.count(), 3);
}

TEST(Theme, SettingTheCurrentSchemeNotifiesNothing) {
    Theme theme(nullptr);
    // Set before the spies exist, so this real change is not counted.
    theme.set_color_scheme(1);
    QSignalSpy scheme_changes(&theme, &Theme::color_scheme_changed);
    QSignalSpy dark_changes(&theme, &Theme::dark_changed);
    theme.set_color_scheme(1);
    EXPECT_EQ(scheme_changes.count(), 0);
    EXPECT_EQ(dark_changes.count(), 0);
}

// Colours are written as 0xRRGGBBAA: 0x0A6CFF1F is #0A6CFF with alpha 0x1F, or 31 of 255. They are
// read by property name, so renaming a property breaks its row.
TEST(Theme, ColoursInBothModes) {
    Theme theme(nullptr);
    const struct {
        const char* name;
        quint32 light;
        quint32 dark;
    } cases[] = {
        {"window_background", 0xFFFFFFFF, 0x070B14FF}, {"highlight_color", 0x0A6CFF1F, 0x3B8BFF29},
        {"separator_color", 0xE3E6ECFF, 0x1F2A40FF},   {"overlay_color", 0x00000059, 0x000000A0},
        {"shadow_color", 0x00000040, 0x00000080},      {"accent", 0x005FB8FF, 0x60CDFFFF},
        {"selection", 0x0078D4FF, 0x0078D4FF},         {"palette_foreground", 0x000000E6, 0xFFFFFFFF},
        {"palette_control_background", 0xFFFFFFB3, 0xFFFFFF0F},
    };
    for (const auto& c : cases) {
        theme.set_color_scheme(2);
        EXPECT_EQ(theme.property(c.name).value<QColor>(), Theme::rgba(c.light)) << c.name;
        theme.set_color_scheme(1);
        EXPECT_EQ(theme.property(c.name).value<QColor>(), Theme::rgba(c.dark)) << c.name;
    }
}

TEST(Theme, FontFamilyAndBodySize) {
    Theme theme(nullptr);
    EXPECT_EQ(theme.font_family(), "Inter");
    theme.set_system_font_family("Noto Sans");
    EXPECT_EQ(theme.font_family(), "Noto Sans");
    theme.set_system_font_family("");
    EXPECT_EQ(theme.font_family(), "Inter");
    EXPECT_EQ(theme.body_text_size(), 12);
    theme.set_text_size_offset(2);
    EXPECT_EQ(theme.body_text_size(), 14);
    theme.set_language_flag_1(true);
    // The family is already Inter here, so the size going from 14 back to 12 and the cleared flag
    // are what show that this call acts.
    apply_language_font(theme);
    EXPECT_EQ(theme.font_family(), "Inter");
    EXPECT_EQ(theme.body_text_size(), 12);
    EXPECT_FALSE(theme.language_flag_1());
}

TEST(AccentRule, NoAccentKeepsThePaletteColour) {
    // An accent with alpha 0 counts as none, so its red must not show.
    for (quint32 base : {0x005FB8FFu, 0x60CDFFFFu, 0x0078D4FFu})
        EXPECT_EQ(apply_accent(Theme::rgba(base), QColor(255, 0, 0, 0)), Theme::rgba(base));
}

TEST(AccentRule, GreyAccentGivesAGrey) {
    const QColor result = apply_accent(Theme::rgba(0x005FB8FF), QColor(128, 128, 128));
    EXPECT_EQ(result.red(), result.green());
    EXPECT_EQ(result.green(), result.blue());
    // Oklab lightness of #005FB8 is 0.4915, that of the sRGB grey 0x61 (worked out apart from the code).
    EXPECT_NEAR(result.red(), 0x61, 1);
}

// An accent whose own lightness equals the base's gives the accent back, so
// the conversions there and back agree.
TEST(AccentRule, SameLightnessGivesTheAccent) {
    const QColor base = Theme::rgba(0x0078D4FF);
    EXPECT_EQ(apply_accent(base, base), base);
    // Green is the purple's lowest channel (0x3D against 0x88 and 0xC4) and has to stay lowest
    // once the lightness is taken from the base.
    const QColor purple(0x88, 0x3D, 0xC4);
    const QColor result = apply_accent(Theme::rgba(0x005FB8FF), purple);
    EXPECT_NE(result, Theme::rgba(0x005FB8FF));
    EXPECT_GT(result.blue(), result.green());
    EXPECT_GT(result.red(), result.green());
}

}  // namespace
}  // namespace vantrel::gui
