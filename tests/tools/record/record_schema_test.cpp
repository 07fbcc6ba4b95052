/*
 * Runs stored records through an outside JSON Schema validator, so that the published schema and
 * the C++ writer cannot drift apart unnoticed. One test expects "valid" for records that differ in
 * their optional parts, the other expects a refusal for texts with one change. Each record goes
 * through a file in a temporary directory, as the validator is a separate Python process.
 */
#include <gtest/gtest.h>

#include "pdf_tools.h"
#include "record_fixture.h"
#include "record/quality_check.h"
#include "record/record_json.h"

using namespace record_test;

namespace {

// Debian's python3-jsonschema checks the file against the schema in the
// repository; "valid" or the first error.
std::string SchemaVerdict(const std::string& path) {
    // The script stands in single quotes for the shell, so it must contain none itself. The schema
    // is argv[1] and the record argv[2]. Because of 2>&1 a Python error also lands in the verdict,
    // and print ends it with a newline, which is why callers compare with "valid\n".
    return CommandOutput(std::string(TAVRO_PYTHON3) +
                         " -c 'import json, sys, jsonschema\n"
                         "schema = json.load(open(sys.argv[1]))\n"
                         "jsonschema.Draft202012Validator.check_schema(schema)\n"
                         "error = jsonschema.exceptions.best_match("
                         "jsonschema.Draft202012Validator(schema).iter_errors(json.load(open(sys.argv[2]))))\n"
                         "print(\"valid\" if error is None else error.message)' '" TAVRO_RECORD_SCHEMA "' '" +
                         path + "' 2>&1");
}

TEST(RecordSchema, DescribesEveryRecordTheWriterMakes) {
    TemporaryDirectory directory;
    CaptureRecord usb = FixtureRecord();
    usb.device = {"USBHID", "v\x01\xff", "1A2B", "3C4D", std::nullopt, std::nullopt};
    usb.dropped_pen_bytes.reset();
    usb.document = DocumentBinding{"deed.pdf", std::string(64, 'a')};
    std::string error;
    ASSERT_TRUE(SignRecord(usb, NewKeyPair().private_pem, error)) << error;
    CaptureRecord empty = FixtureRecord();
    empty.strokes.clear();
    SealPoints(empty);
    CaptureRecord unknown_device = FixtureRecord();
    unknown_device.device = {};
    unknown_device.quality = CheckQuality(unknown_device.strokes, QualityRequirements{});
    for (const CaptureRecord& record : {FixtureRecord(), usb, empty, unknown_device}) {
        EXPECT_EQ(SchemaVerdict(directory.File("record.json", RecordJson(record))), "valid\n") << RecordJson(record);
    }
}

TEST(RecordSchema, RefusesWhatTheReaderRefuses) {
    TemporaryDirectory directory;
    const std::string json = RecordJson(FixtureRecord());
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"[100, 200, 0.250]", "[1024, 200, 0.250]"},
             {"\"version\": 1", "\"version\": 1, \"pressure\": []"},
             {"host-receive-time", "pad-clock"},
         }) {
        // Each case starts from a new copy, so the changes do not add up.
        std::string changed = json;
        changed.replace(changed.find(from), from.size(), to);
        EXPECT_NE(SchemaVerdict(directory.File("record.json", changed)), "valid\n") << to;
    }
}

}  // namespace
