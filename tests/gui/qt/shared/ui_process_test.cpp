// What a window process sets up once (the test main has run it) and how the
// settings' language and appearance reach the texts and the theme.
#include "gui/qt/appearance/system_color_scheme.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/appearance/theme.h"
#include "gui/qt/shared/ui_process.h"

#include <QDBusVariant>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QQuickStyle>
#include <gtest/gtest.h>

namespace vantrel::gui {
namespace {

// Only reads what the process set up before any test ran, so it depends on the test main and on no
// other test having changed these values.
TEST(UiProcess, IconFontStyleAndIdentifier) {
    EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
    // QIcon may return a smaller pixmap than asked for but does not scale up, so the exact size
    // shows that the icon has an image of at least 64.
    EXPECT_EQ(QGuiApplication::windowIcon().pixmap(64, 64).size(), QSize(64, 64));
    EXPECT_EQ(QGuiApplication::font().family(), "Inter");
    EXPECT_EQ(QGuiApplication::font().pixelSize(), 12);
    EXPECT_EQ(QGuiApplication::desktopFileName(), "org.vantrel.vantrel-gui");
    EXPECT_EQ(QQuickStyle::name(), "Fusion");
}

// A known language is taken as it is. No language, an empty one or one without texts, such as
// "fr", falls back to the system's.
TEST(UiProcess, SettingsLanguageAndAppearance) {
    // The tests run without a Thai locale, so the system language is English.
    const struct {
        std::optional<std::string> language;
        Appearance appearance;
        int texts_language;
        int scheme;
    } cases[] = {
        {"th", Appearance::Dark, 1, 1},          {"en", Appearance::Light, 0, 2},
        {std::nullopt, Appearance::System, 0, 0}, {"fr", Appearance::System, 0, 0},
        {"", Appearance::System, 0, 0},
    };
    for (const auto& c : cases) {
        // Starts each row from the system scheme, so a 1 or 2 can only come from the call under
        // test and not from the row before.
        Theme::instance().set_color_scheme(0);
        Settings settings;
        settings.language = c.language;
        settings.appearance = c.appearance;
        apply_settings_look(settings);
        EXPECT_EQ(Texts::instance().language(), c.texts_language) << c.language.value_or("none");
        EXPECT_EQ(Theme::instance().color_scheme(), c.scheme) << c.language.value_or("none");
    }
    // The theme is shared by the process, so later tests get the system scheme back.
    Theme::instance().set_color_scheme(0);
}

// The portal's answer is 1 for dark and 2 for light; 0 means no preference and gives no value, so
// a caller can tell it from light. The number may come wrapped in D-Bus variants, even one inside
// another, and is unwrapped to the innermost. A value of another type counts as no answer.
TEST(SystemColorScheme, PortalValues) {
    EXPECT_EQ(dark_of_portal_value(QVariant(1u)), true);
    EXPECT_EQ(dark_of_portal_value(QVariant(2u)), false);
    EXPECT_EQ(dark_of_portal_value(QVariant(0u)), std::nullopt);
    EXPECT_EQ(dark_of_portal_value(QVariant::fromValue(QDBusVariant(QVariant(1u)))), true);
    EXPECT_EQ(dark_of_portal_value(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(2u)))))),
              false);
    EXPECT_EQ(dark_of_portal_value(QVariant(QStringLiteral("dark"))), std::nullopt);
}

// Judges by the window colour alone: only that role is set, first near black and then near white.
TEST(SystemColorScheme, PaletteFallback) {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x1C, 0x1C, 0x1C));
    EXPECT_TRUE(dark_of_palette(palette));
    palette.setColor(QPalette::Window, QColor(0xFA, 0xFA, 0xFA));
    EXPECT_FALSE(dark_of_palette(palette));
}

}  // namespace
}  // namespace vantrel::gui
