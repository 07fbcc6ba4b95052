/*
 * Decides which client may use the pad and carries requests to it and answers back as JSON.
 * Receive parses a message and picks a Handle method from a table; that method takes or checks the
 * hold on the pad, then passes the pad a callback wrapped by ForHolder or ForClient. The wrapped
 * callbacks only post to the network thread, where the hub's state is read and changed, so it
 * needs no lock. A generation number ties answers and pen data to the hold they were asked in, and
 * each client's waiting count runs from the wrapping to the posted answer.
 */
#include "serve/pad_hub.h"

#include <memory>

#include "ink/image_option_reader.h"
#include "serve/json_text.h"
#include "serve/pad_request.h"
#include "cli/result_text.h"
#include "ink/signature_formats.h"
#include "record/record_of_capture.h"

namespace tavro_serve {

namespace {

// The formats a page may download, for its buttons:
// [{"name":"svg","label":"SVG","type":"image/svg+xml"},...].
std::string FormatsJson() {
    std::string text;
    for (const tavro_tool::SignatureFormat& format : tavro_tool::SignatureFormats()) {
        text += std::string(text.empty() ? "" : ",") + "{\"name\":" + JsonString(format.name) +
                ",\"label\":" + JsonString(format.label) + ",\"type\":" + JsonString(format.media_type) + "}";
    }
    return "[" + text + "]";
}

}  // namespace

// The keys are the op values a page sends. The error text in Receive lists the same names by hand,
// so a new op has to be added in both places.
const std::map<std::string, PadHub::Handler> PadHub::HANDLERS = {
    {"version", &PadHub::HandleVersion}, {"clear", &PadHub::HandleClear},   {"start", &PadHub::HandleStart},
    {"exit", &PadHub::HandleExit},       {"export", &PadHub::HandleExport}, {"release", &PadHub::HandleRelease},
};

PadHub::PadHub(PadCommands& pad_commands, Post post_to_network_thread, std::chrono::milliseconds idle_yield_after,
               RecordedPad recorded)
    : pad(pad_commands),
      post(std::move(post_to_network_thread)),
      idle_yield(idle_yield_after),
      recorded_pad(std::move(recorded)) {}

// The link is kept by reference, so it must stay valid until Disconnect. An id must not be in use
// already: emplace would keep the old entry.
void PadHub::Connect(ClientId id, ClientLink& link, const std::string& origin) {
    clients.emplace(id, Client{link, origin});
    link.SendAnswer("{\"type\":\"ready\",\"protocol\":2,\"formats\":" + FormatsJson() + "}");
}

void PadHub::Disconnect(ClientId id) {
    // The holder refers to its entry in clients, so it has to go before the entry is erased.
    if (Holds(id)) {
        DropHolder();
    }
    clients.erase(id);
}

void PadHub::Receive(ClientId id, const std::string& text) {
    const auto found = clients.find(id);
    if (found == clients.end()) {
        return;
    }
    Client& client = found->second;
    std::string error;
    const std::optional<PadRequest> request = ParsePadRequest(text, error);
    if (!request) {
        // Without a parsed request there is no id to send back, so the error carries a JSON null.
        SendError(client, "null", error);
        return;
    }
    const auto handler = HANDLERS.find(request->op);
    if (handler == HANDLERS.end()) {
        SendError(client, request->id_json,
                  "unknown op " + JsonString(request->op) +
                      "; the ops are version, clear, start, exit, export and release");
        return;
    }
    // A started capture counts as one waiting request until it ends, so at most seven more can
    // wait beside it. The test comes before the dispatch and so applies to every op.
    if (client.waiting >= MAX_WAITING_REQUESTS) {
        SendError(client, request->id_json,
                  "too many requests waiting for the pad: at most " + std::to_string(MAX_WAITING_REQUESTS));
        return;
    }
    // Any known op from the holder restarts its idle time, even one that its handler then turns
    // down; an unknown op does not.
    if (Holds(id)) {
        holder->last_asked = Clock::now();
    }
    (this->*handler->second)(id, request->id_json, *request);
}

// Needs a holder. With the default of 30 seconds, a holder that last asked 31 seconds ago yields,
// but not while a capture runs or an answer is still due, however long that takes.
bool PadHub::HolderYields() const {
    return !capturing && holder->client.waiting == 0 && Clock::now() - holder->last_asked >= idle_yield;
}

bool PadHub::Take(ClientId id, const std::string& id_json) {
    if (Holds(id)) {
        return true;
    }
    Client& client = clients.at(id);
    if (holder) {
        if (!HolderYields()) {
            SendBusy(client, id_json);
            return false;
        }
        // The old holder is told while holder still points to it; DropHolder then clears the state
        // that the new holder must not see.
        holder->client.link.SendAnswer(
            "{\"type\":\"released\",\"error\":" +
            JsonString("another page took the pad after this page had left it idle: press Start to take it again") +
            "}");
        DropHolder();
    }
    holder = std::make_unique<Holder>(Holder{id, client, Clock::now()});
    // A takeover raises the number twice, here and in DropHolder. That does no harm, as the number
    // is only compared for equality.
    ++generation;
    return true;
}

bool PadHub::CheckHolds(ClientId id, const std::string& id_json) {
    if (Holds(id)) {
        return true;
    }
    Client& client = clients.at(id);
    if (holder) {
        SendBusy(client, id_json);
    } else {
        // Reached when the pad is free, for instance after this page was idle and lost it to
        // another that has since left.
        SendError(client, id_json, "this page does not hold the pad: start a capture or clear the pad first");
    }
    return false;
}

// The state is reset here because the callback that would set capturing to false no longer runs
// once generation has moved on. The number is raised before Release, so whatever the ending
// capture still reports belongs to a past hold.
void PadHub::DropHolder() {
    holder.reset();
    ++generation;
    capturing = false;
    capture_version_text.clear();
    pen.Clear();
    pad.Release();
}

void PadHub::SendBusy(Client& client, const std::string& id_json) {
    client.link.SendAnswer("{\"type\":\"busy\",\"id\":" + id_json + ",\"owner\":" + JsonString(holder->client.origin) +
                           ",\"error\":" + JsonString("the pad is in use by a page from " + holder->client.origin) +
                           "}");
}

// Needs a holder, so callers go through Take or CheckHolds first. The asker is remembered by id
// and not by reference, because it may have disconnected by the time the answer comes.
AnswerHandler PadHub::ForHolder(std::function<void(const PadAnswer&)> done) {
    ++holder->client.waiting;
    const uint64_t asked_in = generation;
    const ClientId asker = holder->id;
    return [this, asked_in, asker, done](const PadAnswer& answer) {
        post([this, asked_in, asker, done, answer] {
            // The count goes down even when the hold has passed on, since the asker may still be
            // connected and would otherwise reach its limit for good.
            const auto found = clients.find(asker);
            if (found != clients.end()) {
                --found->second.waiting;
            }
            // Comparing ids would not be enough: a page can release the pad and take it again, and
            // answers from its first hold must not touch the second.
            if (holder && generation == asked_in) {
                // The page hears that the pad is gone before it gets the reply to its request.
                if (answer.link_lost) {
                    holder->client.link.SendAnswer(
                        "{\"type\":\"pad_gone\",\"error\":" +
                        JsonString("the pad was unplugged or stopped answering: check its cable, then try again") +
                        "}");
                }
                done(answer);
            }
        });
    };
}

// For requests that need no hold, so generation is not checked and the answer arrives even if
// another page has taken the pad meanwhile. The id must be connected, or at() throws.
AnswerHandler PadHub::ForClient(ClientId id, std::function<void(Client&, const PadAnswer&)> done) {
    ++clients.at(id).waiting;
    return [this, id, done](const PadAnswer& answer) {
        post([this, id, done, answer] {
            const auto found = clients.find(id);
            if (found != clients.end()) {
                --found->second.waiting;
                done(found->second, answer);
            }
        });
    };
}

// op and id_json go into the text unescaped: op must be a plain literal and id_json must already
// be JSON.
void PadHub::SendReply(Client& client, const std::string& op, const std::string& id_json, const PadAnswer& answer) {
    std::string text = "{\"type\":\"reply\",\"op\":\"" + op + "\",\"id\":" + id_json +
                       ",\"result\":" + std::to_string(answer.result) + ",\"meaning\":" + JsonString(answer.meaning);
    if (op == "version" && answer.result == RESULT_SUCCESS) {
        text += ",\"version\":" + JsonString(answer.version);
    }
    client.link.SendAnswer(text + "}");
}

void PadHub::SendError(Client& client, const std::string& id_json, const std::string& error) {
    client.link.SendAnswer("{\"type\":\"error\",\"id\":" + id_json + ",\"error\":" + JsonString(error) + "}");
}

// Any page may read the version while no other page holds the pad; it does
// not take the pad.
void PadHub::HandleVersion(ClientId id, const std::string& id_json, const PadRequest&) {
    if (holder && !Holds(id)) {
        SendBusy(clients.at(id), id_json);
        return;
    }
    pad.Version(ForClient(id, [this, id_json](Client& client, const PadAnswer& answer) {
        SendReply(client, "version", id_json, answer);
    }));
}

void PadHub::HandleClear(ClientId id, const std::string& id_json, const PadRequest&) {
    if (!Take(id, id_json)) {
        return;
    }
    pad.Clear(ForHolder([this, id_json](const PadAnswer& answer) {
        // A failed clear leaves the kept strokes alone, so they can still be exported.
        if (answer.result == RESULT_SUCCESS) {
            pen.Clear();
        }
        SendReply(holder->client, "clear", id_json, answer);
    }));
}

// The start is answered when the capture ends, with its result.
void PadHub::HandleStart(ClientId id, const std::string& id_json, const PadRequest&) {
    if (!Take(id, id_json)) {
        return;
    }
    // A second start is answered at once and never reaches the pad; the running capture keeps its
    // strokes and start time.
    if (capturing) {
        SendReply(holder->client, "start", id_json,
                  {RESULT_CAPTURE_ACTIVE, tavro_tool::ResultMeaning(RESULT_CAPTURE_ACTIVE), {}});
        return;
    }
    // Set before the pad is asked, so from here on HolderYields is false until the capture's
    // result is handled.
    capturing = true;
    capture_started = std::chrono::system_clock::now();
    capture_version_text.clear();
    pen.Clear();
    // Chunks come outside ForHolder and need their own check, or late pen data from an earlier
    // holder would mix with the strokes of the next.
    const uint64_t started_in = generation;
    pad.Start(
        [this, started_in](PenChunk chunk) {
            post([this, started_in, chunk = std::move(chunk)] {
                if (holder && generation == started_in) {
                    TakeChunk(chunk);
                }
            });
        },
        ForHolder([this, id_json](const PadAnswer& answer) {
            capturing = false;
            capture_ended = std::chrono::system_clock::now();
            capture_version_text = answer.version;
            // Idle time runs from the end of the capture. Without this, a holder whose capture
            // lasted longer than the idle limit could lose the pad before it had time to export.
            holder->last_asked = Clock::now();
            SendReply(holder->client, "start", id_json, answer);
        }));
}

void PadHub::HandleExit(ClientId id, const std::string& id_json, const PadRequest&) {
    if (!CheckHolds(id, id_json)) {
        return;
    }
    pad.Exit(
        ForHolder([this, id_json](const PadAnswer& answer) { SendReply(holder->client, "exit", id_json, answer); }));
}

void PadHub::HandleRelease(ClientId id, const std::string& id_json, const PadRequest&) {
    if (!CheckHolds(id, id_json)) {
        return;
    }
    // Taken before DropHolder destroys the holder. The reference points into clients, which
    // DropHolder leaves alone, so the reply can still be sent.
    Client& client = holder->client;
    DropHolder();
    SendReply(client, "release", id_json, {RESULT_SUCCESS, tavro_tool::ResultMeaning(RESULT_SUCCESS), {}});
}

// One chunk can give several messages. Exports draw on the strokes in pen, not on what was sent,
// so a message the link drops is not missing from the image.
void PadHub::TakeChunk(const PenChunk& chunk) {
    for (PenMessage& message : pen.TakeChunk(chunk)) {
        holder->client.link.SendPen(std::move(message.text), message.reports);
    }
}

// The kept strokes and their capture record: the pad as the serve command
// found it in the configuration, and its version text once the capture has
// ended, when a Version read it on the capture's link.
tavro_tool::CapturedSignature PadHub::KeptSignature() const {
    // Works on a copy, so a version read on one capture's link does not carry over to later
    // records.
    tavro_record::DeviceIdentity device = recorded_pad.device;
    if (!capture_version_text.empty()) {
        device.version_text = capture_version_text;
    }
    const std::string driver_version = recorded_pad.driver_version.empty() ? std::string(TAVRO_VERSION)
                                                                           : recorded_pad.driver_version;
    // While a capture runs, capture_ended does not belong to it yet, so the current time stands in
    // as the end of the strokes so far.
    const tavro_record::CaptureFacts facts{device,
                                           driver_version,
                                           capture_started,
                                           capturing ? std::chrono::system_clock::now() : capture_ended,
                                           tavro_tool::RecordStrokes(pen.Strokes(), pen.PenUpTimes()),
                                           std::nullopt};
    return {pen.Strokes(), tavro_record::RecordOfCapture(facts)};
}

// The strokes so far, drawn by the same writers as "tavro capture". One
// download at a time may wait for the page, so that a page that asks and
// never reads costs a bounded amount of memory.
void PadHub::HandleExport(ClientId id, const std::string& id_json, const PadRequest& request) {
    if (!CheckHolds(id, id_json)) {
        return;
    }
    Client& client = holder->client;
    const std::string& format = request.format;
    const tavro_tool::SignatureFormat* exporter = tavro_tool::FindSignatureFormat(format);
    if (exporter == nullptr) {
        SendError(client, id_json, "export needs \"format\": " + tavro_tool::SignatureFormatNames());
        return;
    }
    // Tested before drawing, so a refused request costs no rendering and holds no second image in
    // memory.
    if (client.link.ExportWaiting()) {
        SendError(client, id_json, "the last download has not reached this page yet: ask again once it has");
        return;
    }
    tavro_tool::ImageOptions image;
    std::string error;
    if (!tavro_tool::ReadImageOptions(request.image, image, error)) {
        SendError(client, id_json, error);
        return;
    }
    std::string contents;
    if (!exporter->render(KeptSignature(), image, contents)) {
        SendError(client, id_json, "could not draw the " + format + " image");
        return;
    }
    // Bytes travel in base64, text as a JSON string.
    const std::string data = exporter->binary ? "\"" + Base64(contents) + "\",\"encoding\":\"base64\""
                                              : JsonString(contents);
    // data brings its own quotes and, for binary formats, one more field: the byte 4D would give
    // "data":"TQ==","encoding":"base64". The truncated field is present only when it is true, so a
    // page must read its absence as false.
    client.link.SendExport("{\"type\":\"reply\",\"op\":\"export\",\"id\":" + id_json +
                           ",\"result\":" + std::to_string(RESULT_SUCCESS) + ",\"meaning\":\"success\",\"format\":\"" +
                           format + "\",\"data\":" + data + (pen.Truncated() ? ",\"truncated\":true" : "") + "}");
}

}  // namespace tavro_serve
