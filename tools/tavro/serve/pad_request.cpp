/*
 * Turns the JSON text of one request into a PadRequest, or into the reason it was refused.
 * ParsePadRequest has the reader collect the members into a map first and only then looks at them,
 * so a syntax fault at the end of the text is reported before a missing op. The reader's methods
 * share one index into the text and move it forward as they take bytes, so each starts where the
 * one before it stopped.
 */
#include "serve/pad_request.h"

#include <cstdint>
#include <map>

#include "ink/image_option_reader.h"
#include "serve/json_text.h"

namespace tavro_serve {
namespace {

// Keeping a number as written lets an id go back to the client unchanged: 1.50 stays 1.50, with no
// rounding through a double.
struct JsonValue {
    enum class Kind { String, Number, Literal } kind;
    std::string text;  // the decoded string, or the number or literal as written
};

// Reads one flat JSON object; each method returns false and sets error at
// the first fault.
class FlatObjectReader {
public:
    // Only a reference is kept, so json must outlive the reader.
    explicit FlatObjectReader(const std::string& json) : text(json) {}

    bool Read(std::map<std::string, JsonValue>& members, std::string& error) {
        SkipSpace();
        if (!Take('{')) {
            return Fail("a request is a JSON object", error);
        }
        SkipSpace();
        if (!Take('}')) {
            do {
                // Both are made anew on each round, because ReadString appends to what it is
                // given.
                std::string key;
                JsonValue value;
                SkipSpace();
                if (!ReadString(key, error)) {
                    return false;
                }
                SkipSpace();
                if (!Take(':')) {
                    return Fail("':' expected after a key", error);
                }
                SkipSpace();
                if (!ReadValue(value, error)) {
                    return false;
                }
                if (!members.emplace(key, value).second) {
                    return Fail("the key \"" + key + "\" appears twice", error);
                }
                SkipSpace();
            } while (Take(','));
            if (!Take('}')) {
                return Fail("',' or '}' expected", error);
            }
        }
        SkipSpace();
        return at == text.size() || Fail("text after the object", error);
    }

private:
    const std::string& text;
    size_t at = 0;

    bool Fail(const std::string& reason, std::string& error) {
        error = "malformed JSON at byte " + std::to_string(at) + ": " + reason;
        return false;
    }
    // The '\0' given at the end is no digit, space or start of a value, so loops built on Peek
    // stop there. Take checks the position itself, as a zero byte in the text looks the same here.
    char Peek() const { return at < text.size() ? text[at] : '\0'; }
    bool Take(char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    bool TakeDigits() {
        const size_t start = at;
        while (Peek() >= '0' && Peek() <= '9') {
            ++at;
        }
        return at > start;
    }
    void SkipSpace() {
        while (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r') {
            ++at;
        }
    }

    bool ReadValue(JsonValue& value, std::string& error) {
        const char c = Peek();
        if (c == '"') {
            value.kind = JsonValue::Kind::String;
            return ReadString(value.text, error);
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            value.kind = JsonValue::Kind::Number;
            return ReadNumber(value.text, error);
        }
        // A cut-off "tru" simply compares as different. Letters after a match, as in "trueish",
        // are left for Read, which then finds neither ',' nor '}' and fails.
        for (const char* literal : {"true", "false", "null"}) {
            if (text.compare(at, std::char_traits<char>::length(literal), literal) == 0) {
                at += std::char_traits<char>::length(literal);
                value = {JsonValue::Kind::Literal, literal};
                return true;
            }
        }
        if (c == '{' || c == '[') {
            return Fail("values must be strings, numbers, true, false or null", error);
        }
        return Fail("a value expected", error);
    }

    bool ReadNumber(std::string& number, std::string& error) {
        const size_t start = at;
        Take('-');
        // A leading zero stands alone: in 012 only the 0 is taken, and Read then fails at the 1,
        // where it expects ',' or '}'.
        if (!Take('0') && !TakeDigits()) {
            return Fail("a digit expected", error);
        }
        if (Take('.') && !TakeDigits()) {
            return Fail("a digit expected after '.'", error);
        }
        if (Take('e') || Take('E')) {
            if (!Take('+')) {
                Take('-');
            }
            if (!TakeDigits()) {
                return Fail("a digit expected in the exponent", error);
            }
        }
        number = text.substr(start, at - start);
        return true;
    }

    bool ReadHex4(uint32_t& code, std::string& error) {
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = Peek();
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return Fail("four hex digits expected after \\u", error);
            }
            code = code * 16 + static_cast<uint32_t>(digit);
            ++at;
        }
        return true;
    }

    bool ReadEscapedCodePoint(std::string& out, std::string& error) {
        uint32_t code = 0;
        if (!ReadHex4(code, error)) {
            return false;
        }
        if (code >= 0xDC00 && code <= 0xDFFF) {
            return Fail("a lone low surrogate", error);
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            uint32_t low = 0;
            // The tests run left to right, so the second escape is read only when it is there. A
            // fault inside ReadHex4 also ends here, and this message replaces its own.
            if (!Take('\\') || !Take('u') || !ReadHex4(low, error) || low < 0xDC00 || low > 0xDFFF) {
                return Fail("a high surrogate without its low half", error);
            }
            // Each half carries ten bits: D83D and DE00 give 10000 + (3D << 10) + 200 = 1F600, all
            // in hex.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(code, out);
        return true;
    }

    // The first byte tells the length and holds the top bits; each later byte holds six more. For
    // example, 20AC takes the three-byte branch and becomes E2 82 AC.
    static void AppendUtf8(uint32_t code, std::string& out) {
        const auto byte = [](uint32_t value) { return static_cast<char>(static_cast<uint8_t>(value)); };
        if (code < 0x80) {
            out += byte(code);
        } else if (code < 0x800) {
            out += byte(0xC0 | (code >> 6));
            out += byte(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += byte(0xE0 | (code >> 12));
            out += byte(0x80 | ((code >> 6) & 0x3F));
            out += byte(0x80 | (code & 0x3F));
        } else {
            out += byte(0xF0 | (code >> 18));
            out += byte(0x80 | ((code >> 12) & 0x3F));
            out += byte(0x80 | ((code >> 6) & 0x3F));
            out += byte(0x80 | (code & 0x3F));
        }
    }

    bool ReadString(std::string& out, std::string& error) {
        if (!Take('"')) {
            return Fail("a string expected", error);
        }
        static const std::map<char, char> ESCAPES = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},  {'b', '\b'},
                                                     {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'}};
        // An escaped quote is consumed in the body together with its backslash, so a quote met
        // here is the closing one.
        while (!Take('"')) {
            if (at == text.size()) {
                return Fail("the string does not end", error);
            }
            const char c = text[at++];
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and
            // UTF-8 text would be refused.
            if (static_cast<uint8_t>(c) < 0x20) {
                return Fail("a control character inside a string", error);
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            // If the text ends after the backslash, Peek gives '\0', which is no known escape: the
            // string is refused before the index, by then past the end, is read from again.
            const char escape = Peek();
            ++at;
            if (escape == 'u') {
                if (!ReadEscapedCodePoint(out, error)) {
                    return false;
                }
                continue;
            }
            const auto found = ESCAPES.find(escape);
            if (found == ESCAPES.end()) {
                return Fail("an unknown escape", error);
            }
            out += found->second;
        }
        return true;
    }
};

// The image options among the members: a value as its text, a flag when
// true.
void ReadImageMembers(const std::map<std::string, JsonValue>& members, tavro_tool::CommandOptions& image) {
    // Strings and numbers are treated alike: 300 and "300" both give the text 300. A literal is
    // passed over without an error.
    for (const std::string& name : tavro_tool::ImageOptionNames()) {
        const auto found = members.find(name);
        if (found != members.end() && found->second.kind != JsonValue::Kind::Literal) {
            image.values[name] = found->second.text;
        }
    }
    for (const std::string& name : tavro_tool::ImageFlagNames()) {
        const auto found = members.find(name);
        // false and null work like leaving the flag out, and so does the string "true".
        if (found != members.end() && found->second.kind == JsonValue::Kind::Literal && found->second.text == "true") {
            image.flags.push_back(name);
        }
    }
}

}  // namespace

std::optional<PadRequest> ParsePadRequest(const std::string& text, std::string& error) {
    std::map<std::string, JsonValue> members;
    if (!FlatObjectReader(text).Read(members, error)) {
        return std::nullopt;
    }
    PadRequest request;
    const auto op = members.find("op");
    if (op == members.end() || op->second.kind != JsonValue::Kind::String) {
        error = "a request needs \"op\", a string";
        return std::nullopt;
    }
    request.op = op->second.text;
    const auto id = members.find("id");
    if (id != members.end()) {
        // The length is counted in bytes of the decoded text, before any quoting. A literal is
        // refused, even null; a request without an id keeps the default "null" instead.
        if (id->second.kind == JsonValue::Kind::Literal || id->second.text.size() > MAX_ID_LENGTH) {
            error = "\"id\" must be a string or a number of at most " + std::to_string(MAX_ID_LENGTH) + " characters";
            return std::nullopt;
        }
        request.id_json = id->second.kind == JsonValue::Kind::String ? JsonString(id->second.text) : id->second.text;
    }
    const auto format = members.find("format");
    // A format that is not a string is ignored like a missing one, so request.format stays empty
    // and no error is set here.
    if (format != members.end() && format->second.kind == JsonValue::Kind::String) {
        request.format = format->second.text;
    }
    ReadImageMembers(members, request.image);
    return request;
}

}  // namespace tavro_serve
