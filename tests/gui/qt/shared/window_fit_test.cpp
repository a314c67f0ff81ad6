/*
 * Checks the arithmetic that fits a window to a screen, using literal sizes and rectangles, and at
 * the end the query that asks Qt for the real screen. That last test reads the primary screen, so
 * a QGuiApplication must be running by then.
 */
#include "gui/qt/shared/window_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace vantrel::gui {
namespace {

TEST(WindowFit, TheOpeningSizeIsCutToTheAvailableArea) {
    const QSize wanted(980, 660), minimum(640, 480);
    // Each side is cut by itself: 700x1200 leaves the height at 660. The minimum outranks the
    // screen, so 600x400 still gives 640x480.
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
    for (const auto& c : cases) EXPECT_EQ(opening_size(wanted, c.available, minimum), c.expected) << c.what;
}

TEST(WindowFit, TheFrameIsLeftOutOfTheRoom) {
    // Margins run left, top, right, bottom: 800 - 1 - 1 = 798 and 600 - 22 - 5 = 573.
    EXPECT_EQ(room_for_content({800, 600}, {1, 22, 1, 5}), QSize(798, 573));
    EXPECT_EQ(room_for_content({}, {1, 22, 1, 5}), QSize());
    // 10 - 16 and 10 - 48 fall below zero and stop at 0, unlike the unset size above, which stays
    // unset.
    EXPECT_EQ(room_for_content({10, 10}, {8, 40, 8, 8}), QSize(0, 0));
    // Off screen nothing frames a window.
    EXPECT_EQ(assumed_frame(), QMargins());
}

TEST(WindowFit, AFrameIsMovedInsideTheScreen) {
    const QRect screen(0, 0, 800, 600);
    // The second frame would reach 900x700, so it moves back by 100 each way to (400, 300).
    const struct {
        const char* what;
        QRect frame;
        QPoint expected;
    } cases[] = {
        {"inside already", {10, 20, 400, 300}, {10, 20}},
        {"past the bottom right", {500, 400, 400, 300}, {400, 300}},
        {"above and left of it", {-30, -10, 400, 300}, {0, 0}},
        {"larger than the screen keeps its title bar on it", {-5, 40, 900, 700}, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(frame_position_inside(c.frame, screen), c.expected) << c.what;
    EXPECT_EQ(frame_position_inside({500, 400, 400, 300}, QRect()), QPoint(500, 400));
}

TEST(WindowFit, TheAvailableAreaIsThePrimaryScreens) {
    const QSize available = available_screen_size();
    ASSERT_FALSE(available.isEmpty());
    EXPECT_EQ(available, QGuiApplication::primaryScreen()->availableGeometry().size());
}

}  // namespace
}  // namespace vantrel::gui
