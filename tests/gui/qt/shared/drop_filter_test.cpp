/*
 * Checks how a uri-list becomes local paths and how drag events on a window become handler calls.
 * The first test passes strings straight to local_files_of_uri_list. The others send Qt drag
 * events to a QQuickWindow that has the DropFilter installed, then compare the recorded calls and
 * whether each event was accepted. The fixture and the filter share one DropHandlers object, so
 * handlers filled in or cleared after construction still reach the filter.
 */
#include "gui/qt/shared/drop_filter.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QQuickWindow>
#include <QDropEvent>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::gui {
namespace {

TEST(UriList, LocalFilesAsBytes) {
    // Escapes are decoded to raw bytes, so %FF survives though it is not valid UTF-8. A percent
    // sign without two hex digits stays as written, while %00 drops the entry. In "\xffname" the n
    // ends the C++ escape; a letter from a to f there would be read as part of it.
    const struct {
        std::string list;
        std::vector<std::filesystem::path> files;
    } cases[] = {
        {"file:///home/a.zip\r\nfile:///home/b%20c.7z\r\n", {"/home/a.zip", "/home/b c.7z"}},
        {"file:///tmp/%FFname.zip", {"/tmp/\xffname.zip"}},
        {"FILE://localhost/tmp/a.zip\n", {"/tmp/a.zip"}},
        {"file:/tmp/a.zip", {"/tmp/a.zip"}},
        {"# a comment\r\nhttps://example.com/a.zip\r\nfile://otherhost/a.zip\r\n", {}},
        {"file:///tmp/%E0%B9%84%E0%B8%9F%E0%B8%A5%E0%B9%8C.zip", {"/tmp/ไฟล์.zip"}},
        {"file:///tmp/100%.zip\r\nfile:///tmp/%zz", {"/tmp/100%.zip", "/tmp/%zz"}},
        {"file:///tmp/a%00b", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(local_files_of_uri_list(c.list), c.files) << c.list;
}

class DropWindow : public ::testing::Test {
protected:
    void SetUp() override {
        handlers_->on_file_hover = [this](bool over) { calls_.push_back(over ? "hover true" : "hover false"); };
        handlers_->on_file_dropped = [this](std::filesystem::path path) { calls_.push_back("dropped " + path.string()); };
        window_.installEventFilter(&filter_);
    }

    // Sends one drag event with that uri-list; true when the drag was accepted.
    bool send(QEvent::Type type, const QByteArray& uri_list) {
        // Lives on the stack, which is enough because sendEvent() returns only after the event has
        // been handled.
        QMimeData data;
        data.setData(QStringLiteral("text/uri-list"), uri_list);
        if (type == QEvent::DragLeave) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(&window_, &leave);
            return false;
        }
        if (type == QEvent::Drop) {
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window_, &drop);
            return drop.isAccepted();
        }
        // Any type other than DragLeave or Drop ends up here and is sent as an enter.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window_, &enter);
        return enter.isAccepted();
    }

    std::shared_ptr<DropHandlers> handlers_ = std::make_shared<DropHandlers>();
    DropFilter filter_{handlers_};
    QQuickWindow window_;
    std::vector<std::string> calls_;
};

TEST_F(DropWindow, EnterLeaveAndDropOfTwoFiles) {
    EXPECT_TRUE(send(QEvent::DragEnter, "file:///a.zip\r\n"));
    send(QEvent::DragLeave, {});
    EXPECT_TRUE(send(QEvent::DragEnter, "file:///a.zip\r\nfile:///b.zip\r\n"));
    EXPECT_TRUE(send(QEvent::Drop, "file:///a.zip\r\nfile:///b.zip\r\n"));
    // A drop ends the hover first, then reports each file in its own call, in list order.
    const std::vector<std::string> expected = {"hover true", "hover false", "hover true", "hover false",
                                               "dropped /a.zip", "dropped /b.zip"};
    EXPECT_EQ(calls_, expected);
}

TEST_F(DropWindow, RemoteAddressIsIgnored) {
    EXPECT_FALSE(send(QEvent::DragEnter, "https://example.com/a.zip\r\n"));
    EXPECT_FALSE(send(QEvent::Drop, "https://example.com/a.zip\r\n"));
    EXPECT_TRUE(calls_.empty());
}

// The task and Add windows leave the slots empty: nothing is called and the drag is refused.
TEST_F(DropWindow, EmptySlotsRefuseTheDrag) {
    *handlers_ = {};
    EXPECT_FALSE(send(QEvent::DragEnter, "file:///a.zip\r\n"));
    EXPECT_FALSE(send(QEvent::Drop, "file:///a.zip\r\n"));
    EXPECT_TRUE(calls_.empty());
}

}  // namespace
}  // namespace vantrel::gui
