// tavro verify and tavro stamp: a capture record checked, and a signature
// placed on the PDF it was bound to.

#include <cstdio>

#include "commands/commands.h"
#include "files/file_replacement.h"
#include "record/record_commands.h"

namespace tavro_tool {

int RunVerifyCommand(const CommandOptions& options) {
    // Exactly one word: a second RECORD is refused here, not silently left unchecked.
    if (options.words.size() != 1) {
        return FailUsage("verify needs one RECORD");
    }
    return tavro_record::VerifyRecordFile({options.words[0], TextOption(options, "key", ""),
                                           TextOption(options, "document", "")},
                                          stdout, stderr);
}

int RunStampCommand(const CommandOptions& options) {
    std::optional<long> page;
    tavro_record::StampPlace place;
    if (options.words.size() != 2) {
        return FailUsage("stamp needs DOCUMENT.pdf and OUT.pdf");
    }
    if (TextOption(options, "record", "").empty()) {
        return FailUsage("stamp needs --record RECORD");
    }
    // page is tested as well as the result, because it is dereferenced below and must hold a value
    // by then.
    if (!WholeNumberOption(options, "page", 1, 100000, page) || !page) {
        return FailUsage("--page is a page number from 1, not '" + TextOption(options, "page", "") + "'");
    }
    if (!tavro_record::ParseStampPlace(TextOption(options, "at", ""), place)) {
        return FailUsage("--at is X,Y,WIDTH in points, WIDTH above 0, not '" + TextOption(options, "at", "") + "'");
    }
    // Set after ParseStampPlace has filled place, so the parse cannot overwrite it; the range
    // checked above fits an int.
    place.page = static_cast<int>(*page);
    std::string stamped;
    std::string error;
    // The order matters: the whole PDF is made in memory first, and || skips the replacement when
    // stamping fails, so a failed stamp leaves OUT.pdf as it was.
    if (!tavro_record::StampDocument({options.words[0], TextOption(options, "record", ""), place}, stamped, error) ||
        !ReplaceRegularFile(options.words[1], stamped, error)) {
        return Fail(error);
    }
    std::printf("wrote %s\n", options.words[1].c_str());
    return EXIT_OK;
}

}  // namespace tavro_tool
