#pragma once

// The service's side of the WebSocket protocol, on the network thread. Every
// connected page may ask; one page holds the pad at a time: the first that
// starts a capture or clears the pad while it is free, or while its holder
// has left it idle. The holder's requests go to the pad in turn and their
// answers, the pen data and the end of each capture come back to it. What
// the hub keeps of a signature belongs to the holder and its capture: it is
// forgotten when a capture starts and when the holder leaves or loses the
// pad. Every message is one JSON object with a "type".

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "serve/pad_commands.h"
#include "serve/pad_request.h"
#include "ink/captured_signature.h"
#include "serve/pen_messages.h"

namespace tavro_serve {

using ClientId = uint64_t;

// A connected client as the hub sees it.
class ClientLink {
public:
    virtual ~ClientLink() = default;
    virtual void SendAnswer(std::string text) = 0;
    // A download; only one waits for a client at a time.
    virtual void SendExport(std::string text) = 0;
    // Whether a download has not gone out to the client yet.
    virtual bool ExportWaiting() const = 0;
    // Pen data, which may be dropped when the client falls behind.
    virtual void SendPen(std::string text, size_t reports) = 0;
    // Closes the connection with a WebSocket close code once what was sent
    // before has gone out.
    virtual void CloseAfterSending(uint16_t code, const std::string& reason) = 0;
};

inline constexpr uint16_t CLOSE_TRY_AGAIN_LATER = 1013;
// Requests of one client waiting for the pad; more are refused.
inline constexpr int MAX_WAITING_REQUESTS = 8;
// A holder that runs no capture and has asked nothing for this long gives
// the pad up to another page that asks for it.
inline constexpr std::chrono::seconds DEFAULT_IDLE_YIELD{30};

// What the records of the service's captures say of the pad besides the
// version text: the link and the configuration's ids or port and baud rate,
// which the serve command reads, and the driver's version (empty: the
// version tavro was built with).
struct RecordedPad {
    tavro_record::DeviceIdentity device;
    std::string driver_version;
};

class PadHub {
public:
    // post runs a task on the network thread; the pad's answers arrive on
    // other threads and go through it.
    using Post = std::function<void(std::function<void()>)>;
    using Clock = std::chrono::steady_clock;

    PadHub(PadCommands& pad_commands, Post post_to_network_thread,
           std::chrono::milliseconds idle_yield = DEFAULT_IDLE_YIELD, RecordedPad recorded = {});

    // A client whose upgrade passed the checks; it is told "ready".
    void Connect(ClientId id, ClientLink& link, const std::string& origin);
    // The client has gone; when it held the pad, its capture ends, what was
    // kept of its signature is forgotten and the pad is free.
    void Disconnect(ClientId id);
    // One text message from the client.
    void Receive(ClientId id, const std::string& text);

    bool Owned() const { return holder != nullptr; }

private:
    struct Client {
        ClientLink& link;
        std::string origin;
        int waiting = 0;
    };
    struct Holder {
        ClientId id;
        Client& client;
        Clock::time_point last_asked;
    };
    using Handler = void (PadHub::*)(ClientId id, const std::string& id_json, const PadRequest& request);

    PadCommands& pad;
    Post post;
    const std::chrono::milliseconds idle_yield;
    const RecordedPad recorded_pad;
    std::map<ClientId, Client> clients;
    std::unique_ptr<Holder> holder;
    // Bumped whenever the holder changes, so that answers for an earlier
    // holder are recognised and dropped.
    uint64_t generation = 0;
    bool capturing = false;
    // When the kept signature's capture started and ended, for its record.
    std::chrono::system_clock::time_point capture_started;
    std::chrono::system_clock::time_point capture_ended;
    // The pad's version text on the link the kept capture ran on, known once
    // it has ended; "" when it was not read there.
    std::string capture_version_text;
    PenMessageBuilder pen;

    static const std::map<std::string, Handler> HANDLERS;

    void HandleVersion(ClientId id, const std::string& id_json, const PadRequest& request);
    void HandleClear(ClientId id, const std::string& id_json, const PadRequest& request);
    void HandleStart(ClientId id, const std::string& id_json, const PadRequest& request);
    void HandleExit(ClientId id, const std::string& id_json, const PadRequest& request);
    void HandleExport(ClientId id, const std::string& id_json, const PadRequest& request);
    tavro_tool::CapturedSignature KeptSignature() const;
    void HandleRelease(ClientId id, const std::string& id_json, const PadRequest& request);

    bool Holds(ClientId id) const { return holder && holder->id == id; }
    // Makes id the holder when the pad is free or its holder yields; false,
    // with "busy" sent to the client, when another page keeps it.
    bool Take(ClientId id, const std::string& id_json);
    // False, with an error sent, when id does not hold the pad.
    bool CheckHolds(ClientId id, const std::string& id_json);
    bool HolderYields() const;
    // The holder lets go: its capture ends, the link closes, its strokes
    // are forgotten.
    void DropHolder();
    void SendBusy(Client& client, const std::string& id_json);

    // done, on the network thread, while the holder that asked still holds
    // the pad.
    AnswerHandler ForHolder(std::function<void(const PadAnswer&)> done);
    // done, on the network thread, while the client that asked is still
    // connected.
    AnswerHandler ForClient(ClientId id, std::function<void(Client&, const PadAnswer&)> done);
    void SendReply(Client& client, const std::string& op, const std::string& id_json, const PadAnswer& answer);
    void SendError(Client& client, const std::string& id_json, const std::string& error);
    void TakeChunk(const PenChunk& chunk);
};

}  // namespace tavro_serve
