/*
 * Copies one visible row of the tree into display texts and flags, looking up the node through the
 * row's index.
 */
#include "gui/main_window/entry_row_data.h"

#include "core/engine/format_bytes.h"
#include "gui/main_window/modified_time_text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vantrel::gui::main_window {

std::string name_extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    // "README", ".profile" and "name." have no extension; "data.tar.gz" gives "GZ".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    std::string upper;
    // The root locale keeps the result independent of the user's language: under Turkish rules the
    // i of "zip" would become a dotted capital.
    icu::UnicodeString::fromUTF8(name.substr(dot + 1)).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
    return upper;
}

std::optional<EntryRowData> entry_row_data(const ArchiveTree& tree, size_t row) {
    if (row >= tree.visible_rows.size()) return std::nullopt;
    const VisibleRow at = tree.visible_rows[row];
    const ArchiveTreeNode& node = tree.nodes[at.node];
    EntryRowData data;
    data.name = node.shown_name();
    data.path = shown_path_components(tree, at.node);
    data.size = node.is_link ? "link" : format_bytes(node.size);
    // A folder named "photos.old" gets no extension, as its dot has no such meaning.
    if (!node.is_folder) data.extension = name_extension(node.shown_name());
    if (node.modified) data.modified = format_modified_time(*node.modified);
    data.depth = at.depth;
    data.is_folder = node.is_folder;
    data.expanded = node.expanded;
    data.is_link = node.is_link;
    data.selected = node.selected;
    return data;
}

}  // namespace vantrel::gui::main_window
