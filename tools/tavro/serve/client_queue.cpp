#include "serve/client_queue.h"

namespace tavro_serve {

namespace {

// What keeping a message costs besides its text: the queue's entry and the
// string's own allocation.
constexpr size_t MESSAGE_OVERHEAD_BYTES = 64;

}  // namespace

size_t ClientQueue::CostOf(const Message& message) { return message.text.size() + MESSAGE_OVERHEAD_BYTES; }

void ClientQueue::PushAnswer(std::string text, bool download) {
    messages.push_back({std::move(text), 0, download});
    queued_answer_bytes += CostOf(messages.back());
    queued_downloads += download ? 1 : 0;
}

void ClientQueue::PushPen(std::string text, size_t reports) {
    messages.push_back({std::move(text), reports, false});
    queued_pen_reports += reports;
    while (queued_pen_reports > pen_limit && DropOldestPen()) {
    }
}

bool ClientQueue::DropOldestPen() {
    // The front message may be on its way out already: it is never dropped.
    for (auto message = messages.begin() + (sending ? 1 : 0); message != messages.end(); ++message) {
        if (message->pen_reports > 0) {
            queued_pen_reports -= message->pen_reports;
            dropped_reports += message->pen_reports;
            messages.erase(message);
            return true;
        }
    }
    return false;
}

std::optional<std::string> ClientQueue::NextToSend() {
    if (sending || messages.empty()) {
        return std::nullopt;
    }
    sending = true;
    // On its way out: it no longer counts as waiting.
    queued_pen_reports -= messages.front().pen_reports;
    return messages.front().text;
}

void ClientQueue::Sent() {
    if (!sending) {
        return;
    }
    sending = false;
    const Message& sent = messages.front();
    if (sent.pen_reports == 0) {
        queued_answer_bytes -= CostOf(sent);
        queued_downloads -= sent.download ? 1 : 0;
    }
    messages.pop_front();
    if (dropped_reports > dropped_told) {
        dropped_told = dropped_reports;
        PushAnswer("{\"type\":\"dropped\",\"count\":" + std::to_string(dropped_reports) + "}");
    }
}

}  // namespace tavro_serve
