/*
 * Runs the verify and stamp commands on real files in a temporary directory. Each test starts with
 * a document, a record bound to it and signed, and the public key, then swaps or alters one of
 * them. Verify is judged by its exit status and by what it prints on each stream, stamp by its
 * return value and error text.
 */
#include <gtest/gtest.h>

#include "pdf_tools.h"
#include "record/record_commands.h"
#include "record_fixture.h"
#include "record/record_json.h"

using namespace record_test;

namespace {

std::string Contents(FILE* file) {
    // The command leaves the position at the end of what it wrote, so without the rewind nothing
    // would be read. It also allows the switch from writing to reading that a C stream requires.
    std::rewind(file);
    std::string text;
    char buffer[1024];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, count);
    }
    return text;
}

// A signed record bound to deed.pdf, its key pair and the files beside it.
class RecordFiles : public testing::Test {
protected:
    void SetUp() override {
        document = directory.File("deed.pdf", "%PDF-1.4 deed");
        CaptureRecord record = FixtureRecord();
        std::string error;
        // Binding comes before signing, and the JSON is written last so that the file holds both
        // results.
        ASSERT_TRUE(BindDocument(record, document, error));
        ASSERT_TRUE(SignRecord(record, keys.private_pem, error));
        record_path = directory.File("record.json", RecordJson(record));
        public_key = directory.File("key.pub", keys.public_pem);
    }

    // The exit status, what went to standard output and to standard error.
    struct Outcome {
        int status;
        std::string out;
        std::string err;
    };
    // Runs the command with temporary files in place of the two output streams. They are read only
    // after it returns, and closing them deletes them.
    Outcome Verify(const VerifyArguments& arguments) {
        FILE* out = std::tmpfile();
        FILE* err = std::tmpfile();
        const int status = VerifyRecordFile(arguments, out, err);
        Outcome outcome{status, Contents(out), Contents(err)};
        std::fclose(out);
        std::fclose(err);
        return outcome;
    }

    TemporaryDirectory directory;
    // Created with the fixture object, so each test has a key pair of its own before SetUp signs
    // with it.
    KeyPair keys = NewKeyPair();
    std::string document;
    std::string record_path;
    std::string public_key;
};

TEST_F(RecordFiles, VerifyGivesAStatusForEachOutcome) {
    const std::string other_document = directory.File("other.pdf", "%PDF-1.4 other");
    const std::string other_key = directory.File("other.pub", NewKeyPair().public_pem);
    // Only the path is made, not the file, so that opening it fails.
    const std::string missing = (directory.path / "missing.json").string();
    const std::string not_a_record = directory.File("not.json", "{}");
    struct Row {
        VerifyArguments arguments;
        int status;
        const char* says;
    };
    // The arguments are record, public key and document. A failed read or a file that is no record
    // gives 1, a changed document 4 and a foreign key 6. Leaving out key and document still gives
    // 0, with a note of what was not checked.
    for (const Row& row : std::vector<Row>{
             {{record_path, public_key, document}, 0, "valid: 5 points in 2 strokes, unchanged; bound to deed.pdf"},
             {{record_path, "", ""}, 0, "(not checked: no --document)"},
             {{record_path, public_key, other_document}, 4, "document changed"},
             {{record_path, other_key, document}, 6, "key replaced"},
             {{missing, "", ""}, 1, "cannot read"},
             {{not_a_record, "", ""}, 1, "not.json: the record has no 'format'"},
             {{record_path, (directory.path / "none.pub").string(), ""}, 1, "cannot read"},
         }) {
        const Outcome outcome = Verify(row.arguments);
        EXPECT_EQ(outcome.status, row.status) << row.says << ": " << outcome.err;
        // Success is reported on standard output and everything else on standard error, so the
        // status decides where to look.
        EXPECT_NE((outcome.status == 0 ? outcome.out : outcome.err).find(row.says), std::string::npos)
            << outcome.out << outcome.err;
    }
}

TEST_F(RecordFiles, VerifyNamesEveryMismatchAndExitsWithTheFirst) {
    std::string json = FileBytes(record_path);
    // Moves one point by a single unit, x from 300 to 301; 18 is the length of the text replaced.
    // This upsets both the points and the signature, and status 3 belongs to the first of them.
    json.replace(json.find("[300, 200, 12.500]"), 18, "[301, 200, 12.500]");
    const Outcome outcome = Verify({directory.File("moved.json", json), public_key, document});
    EXPECT_EQ(outcome.status, 3);
    EXPECT_NE(outcome.err.find("tavro verify: points changed"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("tavro verify: signature wrong"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
}

TEST_F(RecordFiles, StampRefusesARecordNotBoundToTheDocumentAsItIs) {
    StampArguments arguments{document, record_path, StampPlace{1, 0, 0, 100}};
    std::string stamped;
    std::string error;
    // Writes other contents under the same name after the record was bound, so the path still fits
    // but the document does not.
    directory.File("deed.pdf", "%PDF-1.4 deed, changed");
    EXPECT_FALSE(StampDocument(arguments, stamped, error));
    EXPECT_NE(error.find("does not verify against"), std::string::npos) << error;
    EXPECT_NE(error.find("document changed"), std::string::npos) << error;

    // The fixture's record is used as it comes, without BindDocument, so stamping must refuse it
    // for the missing binding.
    arguments.record_path = directory.File("unbound.json", RecordJson(FixtureRecord()));
    EXPECT_FALSE(StampDocument(arguments, stamped, error));
    EXPECT_NE(error.find("is bound to no document: capture with --bind"), std::string::npos) << error;
}

}  // namespace
