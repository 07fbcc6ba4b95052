/*
 * Gives the pad to one client at a time and translates between its JSON requests and the pad
 * commands. Receive parses a request and looks up its handler, which calls the pad; the answer
 * comes back through a callback that is posted to the network thread before it touches the hub.
 * The state has no lock, so the public methods must be called on that same thread. A generation
 * number, raised whenever the owner changes, lets late answers and pen data from an earlier owner
 * be recognised and dropped.
 */
#include "pad_hub.h"

#include <algorithm>
#include <memory>

#include "json_text.h"
#include "json_writer.h"
#include "pad_request.h"
#include "png_writer.h"
#include "result_text.h"
#include "svg_writer.h"

namespace tavro_serve {

namespace {

// A download: its format and how it becomes the reply's "data", a JSON
// string; false when it cannot be drawn.
struct Exporter {
    const char* format;
    bool (*write)(const std::vector<tavro_tool::Stroke>& strokes, std::string& data);
};

const Exporter EXPORTERS[] = {
    {"svg",
     [](const std::vector<tavro_tool::Stroke>& strokes, std::string& data) {
         data = JsonString(tavro_tool::SignatureSvg(strokes, tavro_tool::ImageOptions{}));
         return true;
     }},
    {"json",
     [](const std::vector<tavro_tool::Stroke>& strokes, std::string& data) {
         data = JsonString(tavro_tool::SignatureJson(strokes));
         return true;
     }},
    {"png",
     [](const std::vector<tavro_tool::Stroke>& strokes, std::string& data) {
         std::string png;
         const bool drawn = tavro_tool::SignaturePng(strokes, tavro_tool::ImageOptions{}, png);
         // Base64 digits need no escaping in JSON, so plain quotes are enough.
         data = "\"" + Base64(png) + "\"";
         return drawn;
     }},
};

}  // namespace

const std::map<std::string, PadHub::Handler> PadHub::HANDLERS = {
    {"version", &PadHub::HandleVersion}, {"clear", &PadHub::HandleClear},   {"start", &PadHub::HandleStart},
    {"exit", &PadHub::HandleExit},       {"export", &PadHub::HandleExport},
};

PadHub::PadHub(PadCommands& pad_commands, Post post_to_network_thread)
    : pad(pad_commands), post(std::move(post_to_network_thread)) {}

void PadHub::Connect(ClientId id, ClientLink& link, const std::string& origin) {
    // The present owner is left alone; the newcomer is told who holds the pad and is then closed.
    if (owner) {
        link.SendAnswer("{\"type\":\"busy\",\"owner\":" + JsonString(owner->origin) +
                        ",\"error\":" + JsonString("the pad is in use by a page from " + owner->origin) + "}");
        link.CloseAfterSending(CLOSE_TRY_AGAIN_LATER, "busy");
        return;
    }
    owner = std::make_unique<Owner>(Owner{id, link, origin});
    // From here on, callbacks made for an earlier owner no longer match and are ignored.
    ++generation;
    capturing = false;
    link.SendAnswer("{\"type\":\"ready\",\"protocol\":1}");
}

void PadHub::Disconnect(ClientId id) {
    if (!owner || owner->id != id) {
        return;
    }
    owner.reset();
    ++generation;
    // The ended callback of a capture still running belongs to the old generation and will not
    // reset this flag, so it is reset here.
    capturing = false;
    pad.Release();
}

void PadHub::Receive(ClientId id, const std::string& text) {
    // A client refused as busy may still send messages until it is closed; they are ignored.
    if (!owner || owner->id != id) {
        return;
    }
    std::string error;
    const std::optional<PadRequest> request = ParsePadRequest(text, error);
    if (!request) {
        // Without a parsed request there is no id to echo, so the error carries a JSON null.
        SendError("null", error);
        return;
    }
    const auto handler = HANDLERS.find(request->op);
    if (handler == HANDLERS.end()) {
        SendError(request->id_json,
                  "unknown op " + JsonString(request->op) + "; the ops are version, clear, start, exit and export");
        return;
    }
    // Commands that have not been answered count here, including a start whose capture is still
    // running.
    if (owner->waiting >= MAX_WAITING_REQUESTS) {
        SendError(request->id_json,
                  "too many requests waiting for the pad: at most " + std::to_string(MAX_WAITING_REQUESTS));
        return;
    }
    (this->*handler->second)(request->id_json, request->format);
}

// Wraps a handler so that it runs on the network thread, and only for the owner that asked. It
// needs an owner when called, as it counts the request at once. For example, a request made in
// generation 1 is dropped if its owner leaves (2) and another connects (3), and the new owner's
// count stays untouched.
AnswerHandler PadHub::ForOwner(std::function<void(const PadAnswer&)> done) {
    ++owner->waiting;
    const uint64_t asked_in = generation;
    return [this, asked_in, done](const PadAnswer& answer) {
        post([this, asked_in, done, answer] {
            if (owner && generation == asked_in) {
                --owner->waiting;
                done(answer);
            }
        });
    };
}

void PadHub::SendReply(const std::string& op, const std::string& id_json, const PadAnswer& answer) {
    // id_json is already JSON text and goes in as it is, while op comes from the literals in the
    // handlers and needs no escaping.
    std::string text = "{\"type\":\"reply\",\"op\":\"" + op + "\",\"id\":" + id_json +
                       ",\"result\":" + std::to_string(answer.result) + ",\"meaning\":" + JsonString(answer.meaning);
    if (op == "version" && answer.result == RESULT_SUCCESS) {
        text += ",\"version\":" + JsonString(answer.version);
    }
    owner->link.SendAnswer(text + "}");
}

void PadHub::SendError(const std::string& id_json, const std::string& error) {
    owner->link.SendAnswer("{\"type\":\"error\",\"id\":" + id_json + ",\"error\":" + JsonString(error) + "}");
}

void PadHub::HandleVersion(const std::string& id_json, const std::string&) {
    pad.Version(ForOwner([this, id_json](const PadAnswer& answer) { SendReply("version", id_json, answer); }));
}

void PadHub::HandleClear(const std::string& id_json, const std::string&) {
    pad.Clear(ForOwner([this, id_json](const PadAnswer& answer) {
        if (answer.result == RESULT_SUCCESS) {
            // The stored strokes go only when the pad reports success, so a failed clear leaves
            // them available for export.
            pen.Clear();
        }
        SendReply("clear", id_json, answer);
    }));
}

// The start is answered when the capture ends, with its result.
void PadHub::HandleStart(const std::string& id_json, const std::string&) {
    // A second start is answered here without asking the pad, so the running capture and its
    // strokes are not disturbed.
    if (capturing) {
        SendReply("start", id_json, {RESULT_CAPTURE_ACTIVE, tavro_tool::ResultMeaning(RESULT_CAPTURE_ACTIVE), {}});
        return;
    }
    capturing = true;
    // Emptied before the pad starts, so that strokes of an earlier capture do not mix with the new
    // ones.
    pen.Clear();
    // Copied now because the chunk handler runs on the capturing thread, where it must not read
    // the hub's state; the comparison waits until the posted part runs.
    const uint64_t started_in = generation;
    pad.Start(
        [this, started_in](PenChunk chunk) {
            post([this, started_in, chunk = std::move(chunk)] {
                if (owner && generation == started_in) {
                    TakeChunk(chunk);
                }
            });
        },
        ForOwner([this, id_json](const PadAnswer& answer) {
            // Reset before the reply goes out, so a client that answers it with another start is
            // accepted.
            capturing = false;
            SendReply("start", id_json, answer);
        }));
}

void PadHub::HandleExit(const std::string& id_json, const std::string&) {
    pad.Exit(ForOwner([this, id_json](const PadAnswer& answer) { SendReply("exit", id_json, answer); }));
}

void PadHub::TakeChunk(const PenChunk& chunk) {
    // One chunk may yield several messages or none. Each carries its report count, which the link
    // receives along with the text.
    for (PenMessage& message : pen.TakeChunk(chunk)) {
        owner->link.SendPen(std::move(message.text), message.reports);
    }
}

// The strokes so far, drawn by the same writers as "tavro capture".
void PadHub::HandleExport(const std::string& id_json, const std::string& format) {
    const auto exporter = std::find_if(std::begin(EXPORTERS), std::end(EXPORTERS),
                                       [&format](const Exporter& candidate) { return format == candidate.format; });
    if (exporter == std::end(EXPORTERS)) {
        // Past this point format equals one of the table's names, so it can go into the reply
        // unescaped.
        SendError(id_json, "export needs \"format\": svg, png or json");
        return;
    }
    std::string data;
    if (!exporter->write(pen.Strokes(), data)) {
        SendError(id_json, "could not draw the " + format + " image");
        return;
    }
    // data already includes its quotes, and "truncated" is present only when it is true.
    owner->link.SendAnswer("{\"type\":\"reply\",\"op\":\"export\",\"id\":" + id_json +
                           ",\"result\":" + std::to_string(RESULT_SUCCESS) + ",\"meaning\":\"success\",\"format\":\"" +
                           format + "\",\"data\":" + data + (pen.Truncated() ? ",\"truncated\":true" : "") + "}");
}

}  // namespace tavro_serve
