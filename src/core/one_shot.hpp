// A channel that carries exactly one message from one sender to one
// receiver. Sending never waits; the receiver waits for the message or for
// the sender to be dropped without sending, which closes the channel, so a
// job handed elsewhere and discarded unrun is noticed instead of awaited
// for ever.
#pragma once

#include <future>
#include <optional>
#include <utility>

namespace veltrane::core {

template <class T>
class OneShotSender {
public:
    explicit OneShotSender(std::promise<T> promise) : promise_(std::move(promise)) {}

    // The message reaches the receiver if it still waits; a receiver already
    // gone is no failure of the sender.
    void send(T message) {
        if (sent_) return;
        sent_ = true;
        promise_.set_value(std::move(message));
    }

private:
    std::promise<T> promise_;
    bool sent_ = false;
};

template <class T>
class OneShotReceiver {
public:
    explicit OneShotReceiver(std::future<T> future) : future_(std::move(future)) {}

    // The message; nothing when the sender went away without one.
    std::optional<T> receive() {
        try {
            return future_.get();
        } catch (const std::future_error&) {
            return std::nullopt;
        }
    }

private:
    std::future<T> future_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> one_shot_channel() {
    std::promise<T> promise;
    OneShotReceiver<T> receiver(promise.get_future());
    return {OneShotSender<T>(std::move(promise)), std::move(receiver)};
}

}  // namespace veltrane::core
