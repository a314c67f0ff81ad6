#include "gui/qt/shared/first_frame_gate.h"

#include "gui/qt/support/event_wait.h"

#include <QQuickWindow>
#include <gtest/gtest.h>

#include <string>

namespace vantrel::gui {
namespace {

// How the window stands when work is handed to the gate, and whether the work
// waits for the window's first frame.
TEST(FirstFrameGate, HoldsWorkOnlyWhileAShownWindowHasDrawnNothing) {
    enum class Window { None, Hidden, ShownNotDrawn, Drawn };
    struct Case {
        Window window;
        bool held;
    };
    for (const Case c : {Case{Window::None, false}, Case{Window::Hidden, false}, Case{Window::ShownNotDrawn, true},
                         Case{Window::Drawn, false}}) {
        QQuickWindow window;
        window.resize(120, 80);
        FirstFrameGate gate;
        if (c.window != Window::None) gate.watch(&window);
        bool swapped = false;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { swapped = true; });
        if (c.window == Window::ShownNotDrawn || c.window == Window::Drawn) window.show();
        if (c.window == Window::Drawn) {
            ASSERT_TRUE(testing::wait_until([&] { return swapped; }));
        }

        // Swaps reach the gate through the event loop, which has not run since show.
        std::string ran;
        gate.run([&] { ran += "a"; });
        gate.run([&] { ran += "b"; });
        EXPECT_EQ(ran, c.held ? "" : "ab") << static_cast<int>(c.window);
        EXPECT_TRUE(testing::wait_until([&] { return ran == "ab"; })) << static_cast<int>(c.window);
        // Once drawn, new work runs at once.
        gate.run([&] { ran += "c"; });
        EXPECT_EQ(ran, "abc") << static_cast<int>(c.window);
    }
}

// A window hidden before its first frame draws nothing until shown again: what
// it held runs at the hiding, in order.
TEST(FirstFrameGate, HidingTheWindowReleasesWhatItHeld) {
    QQuickWindow window;
    window.resize(120, 80);
    FirstFrameGate gate;
    gate.watch(&window);
    window.show();
    std::string ran;
    gate.run([&] { ran += "a"; });
    gate.run([&] { ran += "b"; });
    ASSERT_EQ(ran, "");
    window.hide();
    EXPECT_EQ(ran, "ab");
    gate.run([&] { ran += "c"; });
    EXPECT_EQ(ran, "abc");
}

}  // namespace
}  // namespace vantrel::gui
