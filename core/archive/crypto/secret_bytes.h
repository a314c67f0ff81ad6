// SecretBytes: a fixed-size buffer for passwords and keys that is wiped when
// it goes away. Its size never changes, so no copy is left behind by a
// reallocation.
#pragma once

#include <openssl/crypto.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

namespace vantrel {

class SecretBytes {
public:
    SecretBytes() = default;
    // The array starts zero-filled, so a buffer that is only partly written ends in zeros.
    explicit SecretBytes(size_t size) : data_(std::make_unique<std::byte[]>(size)), size_(size) {}
    explicit SecretBytes(std::span<const std::byte> bytes) : SecretBytes(bytes.size()) {
        std::copy(bytes.begin(), bytes.end(), data_.get());
    }
    // Copies the text; the caller's own copy is not wiped.
    explicit SecretBytes(std::string_view text) : SecretBytes(std::as_bytes(std::span(text))) {}

    // Leaves the source with no data and size 0, so its destructor has nothing to wipe.
    SecretBytes(SecretBytes&& other) noexcept
        : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}
    SecretBytes& operator=(SecretBytes&& other) noexcept {
        if (this != &other) {
            // Has to come before the assignment below, which frees the old array without clearing
            // it.
            wipe();
            data_ = std::move(other.data_);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes() { wipe(); }

    size_t size() const { return size_; }
    std::span<std::byte> bytes() { return {data_.get(), size_}; }
    std::span<const std::byte> bytes() const { return {data_.get(), size_}; }
    const unsigned char* uchars() const { return reinterpret_cast<const unsigned char*>(data_.get()); }
    unsigned char* uchars() { return reinterpret_cast<unsigned char*>(data_.get()); }

private:
    void wipe() {
        // A plain memset just before the memory is freed could be optimised away; OPENSSL_cleanse
        // is not. An object that is default-constructed or moved from has no array and is skipped.
        if (data_) OPENSSL_cleanse(data_.get(), size_);
    }

    std::unique_ptr<std::byte[]> data_;
    size_t size_ = 0;
};

}  // namespace vantrel
