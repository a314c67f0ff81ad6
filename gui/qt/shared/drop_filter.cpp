/*
 * Turns files dragged over a window into calls on the shared handlers. The event filter takes the
 * raw uri-list bytes of a drag, splits them into lines, and keeps each "file:" URI that names an
 * absolute local path, decoded to bytes. With no such path or no handler the event passes on
 * untouched. A flag in the filter pairs the hover calls: one true when a drag enters, one false
 * when it leaves or drops.
 */
#include "gui/qt/shared/drop_filter.h"

#include <QDropEvent>
#include <QMimeData>
#include <QWindow>

#include <optional>
#include <string>

namespace vantrel::gui {

namespace {

// Gives -1 for a character that is no hex digit, which percent_decoded tests before combining two
// digits.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes of a percent-encoded text; a "%" without two hex digits stays as written.
std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the "%", so the reads below stay inside the text. "%41" gives
        // 4 * 16 + 1 = 65, "A"; "%4" at the end stays as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Only `text` is folded, and only its ASCII letters, so `prefix` must be given in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::optional<std::filesystem::path> local_file_of_uri(std::string_view uri) {
    constexpr std::string_view scheme = "file:";
    if (!starts_with_ignoring_case(uri, scheme)) return std::nullopt;
    std::string_view rest = uri.substr(scheme.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/')) return std::nullopt;
    // Cut before decoding, so an encoded "%3F" stays in the name as "?" instead of ending the
    // path.
    const std::size_t end = rest.find_first_of("?#");
    std::string path = percent_decoded(rest.substr(0, end));
    // A "%00" would end the path early in system calls that take C strings, naming another file.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return std::filesystem::path(std::move(path));
}

}  // namespace

std::vector<std::filesystem::path> local_files_of_uri_list(std::string_view bytes) {
    std::vector<std::filesystem::path> files;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes = end == std::string_view::npos ? std::string_view{} : bytes.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.starts_with('#')) continue;
        if (auto file = local_file_of_uri(line)) files.push_back(std::move(*file));
    }
    return files;
}

DropFilter::DropFilter(std::shared_ptr<DropHandlers> handlers, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)) {}

bool DropFilter::handled() const {
    return handlers_ && (handlers_->on_file_dropped || handlers_->on_file_hover);
}

// Reads handlers_ without a null check, so call it only after handled() was true.
void DropFilter::hover(bool over) const {
    if (handlers_->on_file_hover) handlers_->on_file_hover(over);
}

bool DropFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave && type != QEvent::Drop)
        return false;
    if (!qobject_cast<QWindow*>(watched) || !handled()) return false;

    if (type == QEvent::DragLeave) {
        if (hovering_) {
            hovering_ = false;
            hover(false);
        }
        // Leaves before the cast below, because a leave event is no QDropEvent and carries no
        // data.
        return false;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    const QByteArray bytes = drop->mimeData()->data(QStringLiteral("text/uri-list"));
    const std::vector<std::filesystem::path> files =
        local_files_of_uri_list(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (files.empty()) return false;

    drop->acceptProposedAction();
    if (type == QEvent::DragEnter && !hovering_) {
        hovering_ = true;
        hover(true);
    } else if (type == QEvent::Drop) {
        hovering_ = false;
        hover(false);
        // The handlers are read again per file: a callback may not replace them, but a copy keeps them alive.
        const std::shared_ptr<DropHandlers> handlers = handlers_;
        for (const std::filesystem::path& file : files) {
            if (handlers->on_file_dropped) handlers->on_file_dropped(file);
        }
    }
    return true;
}

}  // namespace vantrel::gui
