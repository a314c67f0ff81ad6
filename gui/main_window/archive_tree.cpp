/*
 * Builds the folder tree from a flat entry list, then sorts each folder's children and lists the
 * rows visible at first. Nodes live in one vector and refer to each other by index, with the root
 * at 0, so sorting reorders the child lists and leaves the indices valid. The selection helpers
 * climb the parent links to find the topmost selected nodes and rebuild their paths.
 */
#include "gui/main_window/archive_tree.h"

#include "core/engine/case_rules.h"
#include "core/shown_text.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace vantrel::gui::main_window {

namespace {

// A folder is identified by its parent's index and its raw name, so "a/x" and "b/x" stay apart
// while names whose shown text is equal do not merge.
struct FolderKey {
    uint32_t parent = 0;
    std::string name;
    bool operator==(const FolderKey&) const = default;
};

struct FolderKeyHash {
    size_t operator()(const FolderKey& key) const {
        return std::hash<std::string>{}(key.name) * 31u + key.parent;
    }
};

uint64_t saturating_add(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// "/" and "\" both separate; empty and "." components are dropped.
std::vector<std::string_view> path_components(std::string_view path) {
    // The loop runs one step past the end so that the last component is stored too: "a//./b" gives
    // "a" and "b". ".." is kept as an ordinary name. The views point into the caller's path, which
    // must outlive them.
    std::vector<std::string_view> components;
    size_t start = 0;
    for (size_t at = 0; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/' && path[at] != '\\') continue;
        const std::string_view component = path.substr(start, at - start);
        if (!component.empty() && component != ".") components.push_back(component);
        start = at + 1;
    }
    return components;
}

// Adding a node may move the whole vector, so callers keep the returned index and must not hold a
// node reference across a call.
uint32_t add_node(ArchiveTree& tree, uint32_t parent, std::string_view name, bool folder) {
    const auto index = static_cast<uint32_t>(tree.nodes.size());
    ArchiveTreeNode& node = tree.nodes.emplace_back();
    node.name = std::string(name);
    node.shown_name = shown_text(name);
    node.parent = parent;
    node.is_folder = folder;
    tree.nodes[parent].children.push_back(index);
    return index;
}

// Folders first, then the lower-cased names as UTF-8 bytes, then the exact
// bytes; ties keep the listing's order.
void sort_children(ArchiveTree& tree) {
    struct Keyed {
        bool file;
        std::string lowered;
        uint32_t node;
    };
    std::vector<Keyed> keyed;
    for (ArchiveTreeNode& parent : tree.nodes) {
        if (parent.children.size() < 2) continue;
        keyed.clear();
        for (uint32_t child : parent.children)
            keyed.push_back({!tree.nodes[child].is_folder, lower_case_text(tree.nodes[child].shown_name), child});
        std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
            // When one is a file and the other a folder, the first sorts ahead exactly if the
            // second is the file.
            if (a.file != b.file) return b.file;
            if (const int order = a.lowered.compare(b.lowered); order != 0) return order < 0;
            return tree.nodes[a.node].name < tree.nodes[b.node].name;
        });
        for (size_t i = 0; i < keyed.size(); ++i) parent.children[i] = keyed[i].node;
    }
}

}  // namespace

ArchiveTree build_entry_tree(std::vector<ListingEntry> entries) {
    ArchiveTree tree;
    // The root must exist before any entry: top-level nodes name it as their parent, and add_node
    // writes to its child list.
    tree.nodes.emplace_back().is_folder = true;
    std::unordered_map<FolderKey, uint32_t, FolderKeyHash> folders;
    std::vector<uint32_t> ancestors;
    FolderKey probe;
    for (ListingEntry& entry : entries) {
        const std::vector<std::string_view> components = path_components(entry.path);
        if (components.empty()) continue;
        uint32_t parent = 0;
        ancestors.assign(1, 0);
        for (size_t i = 0; i < components.size(); ++i) {
            const bool last = i + 1 == components.size();
            // Folders come from explicit entries and from the paths of other entries alike.
            // "a/b.txt" followed by "a/" yields one folder, as the second finds it in the map.
            // Files are not looked up, so a repeated file path gives two nodes.
            if (!last || entry.kind == ListingKind::Folder) {
                probe.parent = parent;
                probe.name.assign(components[i]);
                auto found = folders.find(probe);
                if (found == folders.end())
                    found = folders.emplace(probe, add_node(tree, parent, components[i], true)).first;
                parent = found->second;
                ancestors.push_back(parent);
                continue;
            }
            const uint32_t file = add_node(tree, parent, components[i], false);
            ArchiveTreeNode& node = tree.nodes[file];
            node.is_link = entry.kind == ListingKind::Symlink || entry.kind == ListingKind::HardLink;
            node.modified = entry.modified;
            node.size = entry.size;
            // The ancestors include the root: a 10-byte "a/b/c" adds 10 to "b", "a" and the root.
            // Adding sizes as files arrive avoids a second pass over the tree.
            for (uint32_t ancestor : ancestors)
                tree.nodes[ancestor].size = saturating_add(tree.nodes[ancestor].size, entry.size);
        }
    }
    sort_children(tree);
    const std::vector<uint32_t>& top = tree.nodes[0].children;
    // A lone top folder starts open, so the first view shows its contents as well. This must come
    // before the walk below, which reads the flag.
    if (top.size() == 1 && tree.nodes[top[0]].is_folder) tree.nodes[top[0]].expanded = true;
    std::vector<VisibleRow> stack;
    // Children are pushed in reverse because the stack hands back the last one first; the rows
    // then come out in sorted order, each folder directly before its contents.
    for (auto child = top.rbegin(); child != top.rend(); ++child) stack.push_back({*child, 0});
    while (!stack.empty()) {
        const VisibleRow row = stack.back();
        stack.pop_back();
        tree.visible_rows.push_back(row);
        const ArchiveTreeNode& node = tree.nodes[row.node];
        if (!node.is_folder || !node.expanded) continue;
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
            stack.push_back({*child, row.depth + 1});
    }
    return tree;
}

namespace {

// The member pointer picks raw or shown names. The climb collects names from the bottom up and
// stops at the root, so the chain is read backwards. An index past the end gives an empty path.
std::string joined_names(const ArchiveTree& tree, uint32_t node, std::string ArchiveTreeNode::*name) {
    std::vector<uint32_t> chain;
    for (uint32_t at = node; at != 0 && at < tree.nodes.size(); at = tree.nodes[at].parent) chain.push_back(at);
    std::string path;
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        if (!path.empty()) path += '/';
        path += tree.nodes[*at].*name;
    }
    return path;
}

// Starts at the parent, so the node's own selection does not count, and stops before the root,
// whose flag is ignored.
bool has_selected_ancestor(const ArchiveTree& tree, uint32_t node) {
    for (uint32_t at = tree.nodes[node].parent; at != 0; at = tree.nodes[at].parent)
        if (tree.nodes[at].selected) return true;
    return false;
}

}  // namespace

std::string join_path_components(const ArchiveTree& tree, uint32_t node) {
    return joined_names(tree, node, &ArchiveTreeNode::name);
}

std::string shown_path_components(const ArchiveTree& tree, uint32_t node) {
    return joined_names(tree, node, &ArchiveTreeNode::shown_name);
}

std::vector<uint32_t> top_selected_nodes(const ArchiveTree& tree) {
    std::vector<uint32_t> top;
    // Starts at 1 to leave out the root. With "a" and "a/b" both selected, "a" alone is returned.
    for (uint32_t node = 1; node < tree.nodes.size(); ++node)
        if (tree.nodes[node].selected && !has_selected_ancestor(tree, node)) top.push_back(node);
    return top;
}

std::vector<std::string> selected_entry_paths(const ArchiveTree& tree) {
    std::vector<std::string> paths;
    // Uses the raw names, since the shown text of invalid UTF-8 would not match the entry's bytes.
    for (uint32_t node : top_selected_nodes(tree)) paths.push_back(join_path_components(tree, node));
    return paths;
}

}  // namespace vantrel::gui::main_window
