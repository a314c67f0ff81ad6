// A plan entry's relative path, held as one counted allocation. A
// std::filesystem::path keeps a list of its components beside its text, which
// for a plan of a million entries costs several times the names themselves; a
// plan only needs the text, and builds a path where a file-system call wants one.
#pragma once

#include <cstdint>
#include <algorithm>
#include <concepts>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel {

class PlanPath {
public:
    PlanPath() = default;
    PlanPath(std::string_view text) { assign(text); }
    PlanPath(const std::string& text) : PlanPath(std::string_view(text)) {}
    PlanPath(const char* text) : PlanPath(std::string_view(text)) {}
    PlanPath(const std::filesystem::path& path) : PlanPath(std::string_view(path.native())) {}
    PlanPath(const PlanPath& other) : PlanPath(other.text()) {}
    PlanPath(PlanPath&&) noexcept = default;
    PlanPath& operator=(const PlanPath& other) {
        if (this != &other) assign(other.text());
        return *this;
    }
    PlanPath& operator=(PlanPath&&) noexcept = default;

    // The path's text in the system's form, as std::filesystem::path::native gives it.
    std::string_view text() const {
        if (!data_) return {};
        uint32_t size;
        std::memcpy(&size, data_.get(), sizeof size);
        return {data_.get() + sizeof size, size};
    }
    std::filesystem::path fs() const { return std::filesystem::path(text()); }
    operator std::filesystem::path() const { return fs(); }

    bool empty() const { return !data_; }
    std::string string() const { return std::string(text()); }
    std::string native() const { return std::string(text()); }
    std::string generic_string() const { return fs().generic_string(); }
    std::filesystem::path filename() const { return fs().filename(); }
    std::filesystem::path parent_path() const { return fs().parent_path(); }
    std::filesystem::path lexically_normal() const { return fs().lexically_normal(); }
    // The first component, or an empty path for an empty one.
    std::filesystem::path first_component() const {
        std::filesystem::path path = fs();
        return path.empty() ? path : *path.begin();
    }

    // Calls `visit` with each component's text as iterating the path names
    // them, until it returns true; whether it did. A relative text without a
    // final separator is split without building a path.
    template <class Visit>
    bool any_component(Visit&& visit) const {
        const std::string_view all = text();
        if (all.starts_with('/') || all.ends_with('/')) {
            for (const std::filesystem::path& component : fs())
                if (visit(std::string_view(component.native()))) return true;
            return false;
        }
        for (size_t from = 0; from < all.size();) {
            const size_t cut = std::min(all.find('/', from), all.size());
            if (cut > from && visit(all.substr(from, cut - from))) return true;
            from = cut + 1;
        }
        return false;
    }

    // Compared as paths compare (component by component), so the planner's
    // tables find the same matches as before.
    friend bool operator==(const PlanPath& a, const PlanPath& b) { return a.text() == b.text() || a.fs() == b.fs(); }
    friend bool operator==(const PlanPath& a, const std::filesystem::path& b) {
        return a.text() == std::string_view(b.native()) || a.fs() == b;
    }
    template <class Text>
        requires std::convertible_to<const Text&, std::string_view>
    friend bool operator==(const PlanPath& a, const Text& b) {
        const std::string_view text(b);
        return a.text() == text || a.fs() == std::filesystem::path(text);
    }
    friend auto operator<=>(const PlanPath& a, const PlanPath& b) { return a.fs().compare(b.fs()) <=> 0; }
    friend auto operator<=>(const PlanPath& a, const std::filesystem::path& b) { return a.fs().compare(b) <=> 0; }
    friend std::filesystem::path operator/(const std::filesystem::path& a, const PlanPath& b) { return a / b.fs(); }
    friend std::filesystem::path operator/(const PlanPath& a, const std::filesystem::path& b) { return a.fs() / b; }

private:
    void assign(std::string_view text) {
        if (text.empty()) {
            data_.reset();
            return;
        }
        auto size = static_cast<uint32_t>(text.size());
        auto data = std::make_unique_for_overwrite<char[]>(sizeof size + text.size());
        std::memcpy(data.get(), &size, sizeof size);
        std::memcpy(data.get() + sizeof size, text.data(), text.size());
        data_ = std::move(data);
    }

    std::unique_ptr<char[]> data_;  // the text's length, then its bytes
};

}  // namespace vantrel
