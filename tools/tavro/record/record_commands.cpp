/*
 * Carries out the verify and stamp commands on files named by their arguments. Both read the
 * record through ReadRecordFile and check it with VerifyRecord; verifying prints the findings and
 * returns an exit status, while stamping goes on to StampPdf only when there are none. Unreadable
 * input ends either command before anything is verified.
 */
#include "record/record_commands.h"

#include "record/record_proof.h"
#include "record/record_reader.h"
#include "record/sha256.h"

namespace tavro_record {
namespace {

// Hands back the file's text beside the parsed record, so that StampDocument attaches the record's
// bytes as they were read instead of writing them anew.
bool ReadRecordFile(const std::string& path, CaptureRecord& record, std::string& json, std::string& error) {
    if (!ReadWholeFile(path, json, error)) {
        return false;
    }
    if (!ReadRecord(json, record, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// The request the given files make: the key's PEM text, the document's
// SHA-256, each when its path is given.
bool ReadRequest(const VerifyArguments& arguments, VerifyRequest& request, std::string& error) {
    std::string pem;
    // An empty path leaves the request's field untouched, which keeps an option that was not given
    // distinct from one whose file is empty.
    if (!arguments.key_path.empty()) {
        if (!ReadWholeFile(arguments.key_path, pem, error)) {
            return false;
        }
        request.public_key_pem = pem;
    }
    std::string sha256;
    if (!arguments.document_path.empty()) {
        if (!FileSha256Hex(arguments.document_path, sha256, error)) {
            return false;
        }
        request.document_sha256 = sha256;
    }
    return true;
}

}  // namespace

int VerifyRecordFile(const VerifyArguments& arguments, FILE* out, FILE* err) {
    CaptureRecord record;
    std::string json;
    VerifyRequest request;
    std::string error;
    if (!ReadRecordFile(arguments.record_path, record, json, error) || !ReadRequest(arguments, request, error)) {
        std::fprintf(err, "tavro verify: %s\n", error.c_str());
        return VERIFY_UNREADABLE;
    }
    const std::vector<Finding> findings = VerifyRecord(record, request);
    for (const Finding& finding : findings) {
        std::fprintf(err, "tavro verify: %s\n", finding.message.c_str());
    }
    if (!findings.empty()) {
        // Every finding has been printed by now, but the status can carry only one; a finding's
        // kind is itself the exit status.
        return static_cast<int>(findings.front().kind);
    }
    std::fprintf(out, "%s\n", DescribeValidRecord(record, request).c_str());
    return VERIFY_VALID;
}

bool StampDocument(const StampArguments& arguments, std::string& stamped, std::string& error) {
    CaptureRecord record;
    std::string json;
    std::string document;
    if (!ReadRecordFile(arguments.record_path, record, json, error) ||
        !ReadWholeFile(arguments.document_path, document, error)) {
        return false;
    }
    // Tested before verification so that an unbound record gets a message saying how to bind it.
    if (!record.document) {
        error = arguments.record_path + " is bound to no document: capture with --bind " + arguments.document_path;
        return false;
    }
    // The hash is taken over the bytes in memory that StampPdf gets below, so a file changed on
    // disk meanwhile cannot slip between check and stamp. No public key is passed in the request.
    const std::vector<Finding> findings = VerifyRecord(record, {std::nullopt, Sha256Hex(document)});
    if (!findings.empty()) {
        error = arguments.record_path + " does not verify against " + arguments.document_path + ": " +
                findings.front().message;
        return false;
    }
    return StampPdf(document, record, json, arguments.place, stamped, error);
}

}  // namespace tavro_record
