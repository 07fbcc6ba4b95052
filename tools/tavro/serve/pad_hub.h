#pragma once

// The service's side of the WebSocket protocol, on the network thread: one
// client owns the pad at a time; its requests go to the pad in turn and
// their answers, the pen data and the end of each capture come back to it.
// Every message is one JSON object with a "type".

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "pad_commands.h"
#include "pen_messages.h"

namespace tavro_serve {

using ClientId = uint64_t;

// A connected client as the hub sees it.
class ClientLink {
public:
    virtual ~ClientLink() = default;
    virtual void SendAnswer(std::string text) = 0;
    // Pen data, which may be dropped when the client falls behind.
    virtual void SendPen(std::string text, size_t reports) = 0;
    // Closes the connection with a WebSocket close code once what was sent
    // before has gone out.
    virtual void CloseAfterSending(uint16_t code, const std::string& reason) = 0;
};

inline constexpr uint16_t CLOSE_TRY_AGAIN_LATER = 1013;
// Requests of one client waiting for the pad; more are refused.
inline constexpr int MAX_WAITING_REQUESTS = 8;

class PadHub {
public:
    // post runs a task on the network thread; the pad's answers arrive on
    // other threads and go through it.
    using Post = std::function<void(std::function<void()>)>;

    PadHub(PadCommands& pad_commands, Post post_to_network_thread);

    // A client whose upgrade passed the checks. The first one owns the pad;
    // any other is told "busy", with the owner's origin, and closed.
    void Connect(ClientId id, ClientLink& link, const std::string& origin);
    // The client has gone; when it owned the pad, its capture ends and the
    // pad is free for the next client.
    void Disconnect(ClientId id);
    // One text message from the client.
    void Receive(ClientId id, const std::string& text);

    bool Owned() const { return owner != nullptr; }

private:
    struct Owner {
        ClientId id;
        ClientLink& link;
        std::string origin;
        int waiting = 0;
    };
    using Handler = void (PadHub::*)(const std::string& id_json, const std::string& format);

    PadCommands& pad;
    Post post;
    std::unique_ptr<Owner> owner;
    // Bumped whenever the owner changes, so that answers for an earlier
    // owner are recognised and dropped.
    uint64_t generation = 0;
    bool capturing = false;
    PenMessageBuilder pen;

    static const std::map<std::string, Handler> HANDLERS;

    void HandleVersion(const std::string& id_json, const std::string& format);
    void HandleClear(const std::string& id_json, const std::string& format);
    void HandleStart(const std::string& id_json, const std::string& format);
    void HandleExit(const std::string& id_json, const std::string& format);
    void HandleExport(const std::string& id_json, const std::string& format);

    // done, on the network thread, while the owner that asked still owns
    // the pad.
    AnswerHandler ForOwner(std::function<void(const PadAnswer&)> done);
    void SendReply(const std::string& op, const std::string& id_json, const PadAnswer& answer);
    void SendError(const std::string& id_json, const std::string& error);
    void TakeChunk(const PenChunk& chunk);
};

}  // namespace tavro_serve
