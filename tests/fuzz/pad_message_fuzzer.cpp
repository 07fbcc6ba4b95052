// The service's message handling: two clients connecting, sending any text
// and leaving, while a stand-in pad answers and draws arbitrary pen data.
// Each step is a choice byte and, for a message or pen data, a length byte
// and its bytes. Every message the service sends must be valid JSON, only
// one client may own the pad at a time, and the pad is released each time
// its owner leaves. The Host and Origin checks get each message's text too.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "serve/pad_hub.h"
#include "serve/request_guard.h"

namespace {

using namespace tavro_serve;

// Whether text is one JSON value and nothing else.
class JsonChecker {
public:
    // Only a reference is kept, so the string must outlive the checker.
    explicit JsonChecker(const std::string& json) : text(json) {}

    // After the value only white space may follow: "{} x" fails because the cursor stops at x,
    // short of the end.
    bool Valid() {
        if (!Value(0)) {
            return false;
        }
        SkipSpace();
        return at == text.size();
    }

private:
    // Bounds the recursion of Value and Members. The outermost value has depth 0, so 17 nested
    // arrays pass if the innermost is empty, and a value inside that one fails.
    static constexpr int MAX_DEPTH = 16;
    const std::string& text;
    // Never passes text.size(), which text.compare in Value needs in order not to throw.
    size_t at = 0;

    // The end of the text reads as a zero byte, which no token accepts, so callers need no bounds
    // check of their own.
    char Peek() const { return at < text.size() ? text[at] : '\0'; }
    bool Take(char c) {
        if (Peek() != c) {
            return false;
        }
        ++at;
        return true;
    }
    bool HexDigits(int count) {
        for (int i = 0; i < count; ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(Peek()))) {
                return false;
            }
            ++at;
        }
        return true;
    }
    // A tab or carriage return between tokens is not skipped and makes the text fail.
    void SkipSpace() {
        while (Peek() == ' ' || Peek() == '\n') {
            ++at;
        }
    }
    bool Digits() {
        const size_t start = at;
        while (Peek() >= '0' && Peek() <= '9') {
            ++at;
        }
        return at > start;
    }
    bool String() {
        if (!Take('"')) {
            return false;
        }
        while (!Take('"')) {
            // Without the cast, bytes from 0x80 up would be negative where char is signed and be
            // refused as control characters.
            if (at == text.size() || static_cast<uint8_t>(text[at]) < 0x20) {
                return false;
            }
            if (text[at++] != '\\') {
                continue;
            }
            // The character after a backslash is consumed here, so that an escaped quote does not
            // end the string in the loop condition.
            if (Take('u')) {
                if (!HexDigits(4)) {
                    return false;
                }
            } else if (Peek() == '\0' || std::string("\"\\/bfnrt").find(Peek()) == std::string::npos) {
                return false;
            } else {
                ++at;
            }
        }
        return true;
    }
    bool Number() {
        Take('-');
        // Nothing more is taken after a leading 0: "012" stops at the 1, and the caller then fails
        // for want of a comma, a closing bracket or the end.
        if (!Take('0') && !Digits()) {
            return false;
        }
        if (Take('.') && !Digits()) {
            return false;
        }
        if (Take('e') || Take('E')) {
            if (!Take('+')) {
                Take('-');
            }
            return Digits();
        }
        return true;
    }
    // Reads the rest of an object (keyed) or an array, whose opening bracket Value has taken. An
    // empty one returns early; after a comma another member must follow, so "[1,]" fails in Value
    // at the bracket.
    bool Members(int depth, char close, bool keyed) {
        SkipSpace();
        if (Take(close)) {
            return true;
        }
        do {
            SkipSpace();
            if (keyed) {
                if (!String()) {
                    return false;
                }
                SkipSpace();
                if (!Take(':')) {
                    return false;
                }
            }
            if (!Value(depth + 1)) {
                return false;
            }
            SkipSpace();
        } while (Take(','));
        return Take(close);
    }
    bool Value(int depth) {
        SkipSpace();
        if (depth > MAX_DEPTH) {
            return false;
        }
        const char c = Peek();
        if (c == '{') {
            return Take('{') && Members(depth, '}', true);
        }
        if (c == '[') {
            return Take('[') && Members(depth, ']', false);
        }
        if (c == '"') {
            return String();
        }
        for (const char* literal : {"true", "false", "null"}) {
            // The comparison is cut at the end of the text, so a partial "tru" simply does not
            // match.
            if (text.compare(at, std::char_traits<char>::length(literal), literal) == 0) {
                at += std::char_traits<char>::length(literal);
                return true;
            }
        }
        // Whatever is left, the end of the text included, must be a number or fails.
        return Number();
    }
};

void CheckJson(const std::string& text) {
    if (!JsonChecker(text).Valid()) {
        __builtin_trap();
    }
}

class CheckedClient final : public ClientLink {
public:
    void SendAnswer(std::string text) override { CheckJson(text); }
    void SendExport(std::string text) override { CheckJson(text); }
    bool ExportWaiting() const override { return false; }
    // Pen messages must also report at least one pen report.
    void SendPen(std::string text, size_t reports) override {
        CheckJson(text);
        if (reports == 0) {
            __builtin_trap();
        }
    }
    void CloseAfterSending(uint16_t, const std::string&) override {}
};

// Answers each command at once; a capture runs until Exit or Release.
class InstantPad final : public PadCommands {
public:
    int releases = 0;

    // The quotes and the newline would fail JsonChecker if they reached a message unescaped; 0xFF
    // never occurs in UTF-8.
    void Version(AnswerHandler done) override { done({RESULT_SUCCESS, "success", "FUZZ \"PAD\"\n\xFF"}); }
    // A refusal, so that the hub's handling of a failed command is run too.
    void Clear(AnswerHandler done) override { done({RESULT_PAD_E8, "the pad refused (code 104)", {}}); }
    // Nothing is answered yet: the handlers are kept for Draw and End.
    void Start(ChunkHandler on_chunk, AnswerHandler ended) override {
        chunk_handler = std::move(on_chunk);
        end_handler = std::move(ended);
    }
    // The capture's end is reported before the answer to Exit.
    void Exit(AnswerHandler done) override {
        End();
        done({RESULT_SUCCESS, "success", {}});
    }
    void Release() override {
        ++releases;
        End();
    }
    void Shutdown() override { End(); }
    void Draw(const std::vector<uint8_t>& bytes, int64_t t) {
        if (chunk_handler) {
            chunk_handler({bytes, t});
        }
    }
    // Clearing the handlers makes a second End do nothing and lets Draw drop its bytes until the
    // next Start.
    void End() {
        if (end_handler) {
            end_handler({RESULT_SUCCESS, "success", {}});
        }
        chunk_handler = nullptr;
        end_handler = nullptr;
    }

private:
    ChunkHandler chunk_handler;
    AnswerHandler end_handler;
};

// A choice byte is taken modulo STEP_COUNT, which must stay last: 8 % 6 = 2 is TOGGLE_A. Adding or
// reordering steps changes what existing inputs do.
enum Step { MESSAGE_A, MESSAGE_B, TOGGLE_A, TOGGLE_B, DRAW, PAD_ENDS, STEP_COUNT };

constexpr int PORT = 8457;
const char* const ORIGINS[2] = {"http://localhost:8457", "https://pos.example.com"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    std::deque<std::function<void()>> posted;
    InstantPad pad;
    // Tasks are queued, not run inside the hub's call; the loop at the end of each step runs them.
    // The queue and the pad are declared first so that they outlive the hub.
    PadHub hub(pad, [&posted](std::function<void()> task) { posted.push_back(std::move(task)); });
    CheckedClient clients[2];
    bool connected[2] = {false, false};
    const std::vector<std::string> allowed = OwnOrigins(PORT);

    while (!input.Empty()) {
        const int step = input.Byte() % STEP_COUNT;
        const int client = step == MESSAGE_B || step == TOGGLE_B ? 1 : 0;
        if (step == MESSAGE_A || step == MESSAGE_B || step == DRAW) {
            std::string bytes(input.Byte(), '\0');
            // Cuts the text to what the input still had: a length byte of 200 with 30 bytes left
            // gives 30.
            bytes.resize(static_cast<size_t>(
                input.Copy(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int>(bytes.size()))));
            // The results of these three calls are ignored; they run only to expose crashes, even
            // when the client is not connected.
            HostAllowed(bytes, PORT);
            OriginAllowed(bytes, allowed);
            std::string origin;
            std::string error;
            NormalizeOrigin(bytes, origin, error);
            if (step == DRAW) {
                pad.Draw({bytes.begin(), bytes.end()}, static_cast<int64_t>(posted.size()));
            } else if (connected[client]) {
                hub.Receive(static_cast<ClientId>(client + 1), bytes);
            }
        } else if (step == TOGGLE_A || step == TOGGLE_B) {
            if (connected[client]) {
                const bool owned = hub.Owned();
                const int releases = pad.releases;
                hub.Disconnect(static_cast<ClientId>(client + 1));
                // If the pad had an owner before and has none now, the client that left owned it,
                // and Release must have been called exactly once, within Disconnect itself. When
                // the other client leaves, the pad stays owned and nothing is compared.
                if (owned && !hub.Owned() && pad.releases != releases + 1) {
                    __builtin_trap();
                }
            } else {
                hub.Connect(static_cast<ClientId>(client + 1), clients[client], ORIGINS[client]);
            }
            connected[client] = !connected[client];
        } else {
            pad.End();
        }
        while (!posted.empty()) {
            // Taken off the queue before it runs, since a task may post more; those run in this
            // same step, in the order posted.
            std::function<void()> task = std::move(posted.front());
            posted.pop_front();
            task();
        }
    }
    return 0;
}
