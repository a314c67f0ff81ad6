// The bounded channel between a RAR decoder thread and the engine's reader:
// pieces of decoded data, then one End. At most 4 messages wait.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantrel {

struct RarChunk {
    struct End {
        std::optional<std::string> error;  // absent: decoded and checked
    };
    std::variant<std::vector<std::byte>, End> value;
};

inline constexpr size_t rar_channel_capacity = 4;

class RarChannelState;

class RarSender {
public:
    explicit RarSender(std::shared_ptr<RarChannelState> state);
    RarSender(const RarSender& other);
    RarSender& operator=(const RarSender&) = delete;
    RarSender(RarSender&&) noexcept = default;
    RarSender& operator=(RarSender&&) noexcept = default;
    ~RarSender();
    // Waits for room; false when the receiving end is gone.
    bool send(RarChunk chunk);

private:
    std::shared_ptr<RarChannelState> state_;
};

class RarReceiver {
public:
    explicit RarReceiver(std::shared_ptr<RarChannelState> state);
    RarReceiver(RarReceiver&&) noexcept = default;
    RarReceiver& operator=(RarReceiver&&) noexcept = default;
    ~RarReceiver();
    // Waits for a message; none when every sender is gone and nothing is left.
    std::optional<RarChunk> receive();

private:
    std::shared_ptr<RarChannelState> state_;
};

struct RarChannel {
    RarSender sender;
    RarReceiver receiver;
};
RarChannel make_rar_channel();

}  // namespace vantrel
