/*
 * Checks that a window's opening size is held between a minimum and the screen's available area,
 * and that this area comes from the primary screen.
 */
#include "gui/qt/window_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace vantrel::gui {
namespace {

TEST(WindowFit, TheOpeningSizeIsCutToTheAvailableArea) {
    const QSize wanted(980, 660), minimum(640, 480);
    const struct {
        const char* what;
        QSize available;
        QSize expected;
    } cases[] = {
        {"a large screen", {1920, 1050}, {980, 660}},
        {"800x600 less a panel", {800, 568}, {800, 568}},
        {"narrow but tall", {700, 1200}, {700, 660}},
        {"smaller than the minimum", {600, 400}, {640, 480}},
        {"no area reported", {}, {980, 660}},
    };
    // Width and height are cut separately, and the minimum wins over the screen: 700x1200 gives
    // 700x660, while 600x400 gives 640x480.
    for (const auto& c : cases) EXPECT_EQ(opening_size(wanted, c.available, minimum), c.expected) << c.what;
}

TEST(WindowFit, TheAvailableAreaIsThePrimaryScreens) {
    const QSize available = available_screen_size();
    ASSERT_FALSE(available.isEmpty());
    EXPECT_EQ(available, QGuiApplication::primaryScreen()->availableGeometry().size());
}

}  // namespace
}  // namespace vantrel::gui
