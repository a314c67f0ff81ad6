// Files dragged onto any window reach the main window through one shared
// record of two callbacks. Paths come from the raw text/uri-list bytes,
// percent-decoded to bytes: QUrl would decode them as UTF-8 and lose a name
// that is not.
#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace vantrel::gui {

struct DropHandlers {
    std::function<void(std::filesystem::path)> on_file_dropped;
    std::function<void(bool)> on_file_hover;  // true while a file is dragged over a window
};

// The local files of a text/uri-list: "file:" URIs with no host or
// "localhost"; comments, other schemes and other hosts are skipped.
std::vector<std::filesystem::path> local_files_of_uri_list(std::string_view bytes);

// Watches the drag events of every window of the application. A drag is
// accepted only while a handler is installed and it carries local files;
// otherwise Qt handles the event as usual.
class DropFilter : public QObject {
    Q_OBJECT
public:
    explicit DropFilter(std::shared_ptr<DropHandlers> handlers, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handled() const;
    void hover(bool over) const;

    std::shared_ptr<DropHandlers> handlers_;
    bool hovering_ = false;
};

}  // namespace vantrel::gui
