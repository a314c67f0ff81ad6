#include "core/archive/crypto/key_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

TEST(KeyCache, DerivesOncePerIdAcrossThreads) {
    KeyCache cache("pässword");
    std::atomic<int> derivations{0};
    auto derive = [&](std::span<const std::byte> password) -> Result<SecretBytes> {
        ++derivations;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the other threads arrive
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(password.data()), password.size()), "pässword");
        return SecretBytes(std::string_view("key"));
    };
    std::vector<std::shared_ptr<const SecretBytes>> keys(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < keys.size(); ++i)
        threads.emplace_back([&, i] {
            auto key = cache.get_or_derive(i % 2 ? std::string("a\0b", 3) : std::string("a\0c", 3), derive);
            ASSERT_TRUE(key);
            keys[i] = *key;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(derivations.load(), 2);  // ids differ only after a zero byte, so they are binary-safe
    for (size_t i = 2; i < keys.size(); ++i) EXPECT_EQ(keys[i], keys[i % 2]);
}

TEST(KeyCache, FailedDerivationIsNotKept) {
    KeyCache cache("pw");
    int calls = 0;
    auto failing = [&](std::span<const std::byte>) -> Result<SecretBytes> {
        ++calls;
        return error_msg_static("no key");
    };
    auto working = [&](std::span<const std::byte>) -> Result<SecretBytes> {
        ++calls;
        return SecretBytes(std::string_view("key"));
    };
    EXPECT_FALSE(cache.get_or_derive("id", failing));
    auto key = cache.get_or_derive("id", working);
    ASSERT_TRUE(key);
    EXPECT_EQ((*key)->size(), 3u);
    EXPECT_TRUE(cache.get_or_derive("id", failing));  // now cached: not derived again
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace vantrel
