#pragma once

// The messages waiting to go to one client. Answers always wait their turn,
// and their bytes are counted so that the connection of a client that asks
// and never reads can be dropped; pen data waits up to a bound of reports,
// past which the oldest pen data is dropped and counted, so that a client
// that does not read costs a bounded amount of memory and slows nobody.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace tavro_serve {

class ClientQueue {
public:
    explicit ClientQueue(size_t max_pen_reports) : pen_limit(max_pen_reports) {}

    // A download is an answer that the client may have only one of waiting.
    void PushAnswer(std::string text, bool download = false);
    // A message carrying reports pen reports or pad events.
    void PushPen(std::string text, size_t reports);

    // The next message to send; it stays at the front, never dropped, until
    // Sent(). Nothing while the queue is empty or a message is out.
    std::optional<std::string> NextToSend();
    // The message NextToSend gave has been written. When pen data was
    // dropped since the client last heard, a "dropped" message with the
    // total count goes to the back of the queue.
    void Sent();

    bool Empty() const { return messages.empty(); }
    // The bytes of the answers not yet written, the one being written
    // included, each counted with what it costs to keep it.
    size_t WaitingAnswerBytes() const { return queued_answer_bytes; }
    // Whether a download has not been written yet.
    bool DownloadWaiting() const { return queued_downloads > 0; }
    uint64_t DroppedReports() const { return dropped_reports; }

private:
    struct Message {
        std::string text;
        size_t pen_reports;  // 0 for an answer
        bool download;
    };

    const size_t pen_limit;
    std::deque<Message> messages;
    size_t queued_pen_reports = 0;
    size_t queued_answer_bytes = 0;
    size_t queued_downloads = 0;
    bool sending = false;
    uint64_t dropped_reports = 0;
    uint64_t dropped_told = 0;

    // False when no waiting message holds pen data.
    bool DropOldestPen();
    static size_t CostOf(const Message& message);
};

}  // namespace tavro_serve
