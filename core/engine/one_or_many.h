// A contiguous sequence that holds a single item in place and only two or
// more on the heap. Nearly every part of a ZIP or 7z archive holds one entry,
// and a vector would give each of them a heap block of its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace vantrel {

template <class T>
class OneOrMany {
public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;

    OneOrMany() = default;
    explicit OneOrMany(T item) : items_(std::in_place_type<T>, std::move(item)) {}
    OneOrMany(std::vector<T> items) { assign(std::move(items)); }
    OneOrMany(std::initializer_list<T> items) : OneOrMany(std::vector<T>(items)) {}
    OneOrMany& operator=(std::vector<T> items) {
        assign(std::move(items));
        return *this;
    }
    OneOrMany& operator=(std::initializer_list<T> items) { return *this = std::vector<T>(items); }

    size_type size() const { return std::holds_alternative<T>(items_) ? 1 : many().size(); }
    bool empty() const { return size() == 0; }

    T* data() {
        if (T* one = std::get_if<T>(&items_)) return one;
        return std::get<std::vector<T>>(items_).data();
    }
    const T* data() const {
        if (const T* one = std::get_if<T>(&items_)) return one;
        return many().data();
    }
    iterator begin() { return data(); }
    iterator end() { return data() + size(); }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size(); }

    T& operator[](size_type i) { return data()[i]; }
    const T& operator[](size_type i) const { return data()[i]; }
    T& at(size_type i) { return const_cast<T&>(std::as_const(*this).at(i)); }
    const T& at(size_type i) const {
        if (i >= size()) throw std::out_of_range("OneOrMany::at");
        return data()[i];
    }
    T& front() { return *data(); }
    const T& front() const { return *data(); }
    T& back() { return data()[size() - 1]; }
    const T& back() const { return data()[size() - 1]; }

    // By value, so that an item of this sequence itself may be passed.
    void push_back(T item) {
        if (std::holds_alternative<T>(items_)) {
            std::vector<T> two;
            two.reserve(2);
            two.push_back(std::move(std::get<T>(items_)));
            two.push_back(std::move(item));
            items_ = std::move(two);
        } else if (many().empty()) {
            items_.template emplace<T>(std::move(item));
        } else {
            std::get<std::vector<T>>(items_).push_back(std::move(item));
        }
    }

    // Removes the items `remove` holds true for; how many went.
    template <class Predicate>
    size_type erase_if(Predicate remove) {
        if (T* one = std::get_if<T>(&items_)) {
            if (!remove(std::as_const(*one))) return 0;
            items_ = std::vector<T>();
            return 1;
        }
        std::vector<T>& items = std::get<std::vector<T>>(items_);
        const size_type removed = std::erase_if(items, remove);
        if (items.size() == 1) assign(std::move(items));
        return removed;
    }

    friend bool operator==(const OneOrMany& a, const OneOrMany& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    const std::vector<T>& many() const { return std::get<std::vector<T>>(items_); }
    void assign(std::vector<T> items) {
        if (items.size() == 1)
            items_.template emplace<T>(std::move(items.front()));
        else
            items_ = std::move(items);
    }

    // The vector holds none or two or more, so that a single item is always in place.
    std::variant<std::vector<T>, T> items_;
};

}  // namespace vantrel
