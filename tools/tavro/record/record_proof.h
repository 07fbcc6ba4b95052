#pragma once

// What makes a record evidence: the hash of its points, the document it is
// bound to, its signature; and the check of all three.

#include <optional>
#include <string>
#include <vector>

#include "record/capture_record.h"

namespace tavro_record {

// Sets point_count and points_sha256 from the strokes.
void SealPoints(CaptureRecord& record);

// Binds the record to the file: its name (without directories) and the
// SHA-256 of its bytes. False and a message when it cannot be read.
bool BindDocument(CaptureRecord& record, const std::string& path, std::string& error);

// Signs the record with the Ed25519 private key in key_pem: its public
// half and fingerprint go into the record, then the signature over the
// canonical form. Last, after every other member is set.
bool SignRecord(CaptureRecord& record, const std::string& key_pem, std::string& error);

// What --bind and --sign-key ask for, read before the capture so that a
// wrong path or key is said before anyone signs: the document's binding
// and the key's PEM text, each empty when not asked for.
struct RecordProof {
    std::optional<DocumentBinding> document;
    std::string signing_key_pem;
};

// Reads the document at bind_path and the key at key_path (either may be
// ""); false and a message naming the file that is wrong.
bool PrepareRecordProof(const std::string& bind_path, const std::string& key_path, RecordProof& proof,
                        std::string& error);

// Seals the points, binds and signs as proof says.
bool ProveRecord(CaptureRecord& record, const RecordProof& proof, std::string& error);

// The exit statuses of tavro verify, one a kind of mismatch.
enum class Mismatch {
    Points = 3,     // the points are not those the record was made with
    Document = 4,   // the document given is not the one bound
    Signature = 5,  // no signature, or one that does not verify
    Key = 6,        // signed, but not by the key given
};

struct Finding {
    Mismatch kind;
    std::string message;
};

// What to check the record against: the public key and the document's
// bytes the person checking holds, each when given.
struct VerifyRequest {
    std::optional<std::string> public_key_pem;
    std::optional<std::string> document_sha256;
};

// Every mismatch, in the order of Mismatch; none when the record is valid.
// A key that cannot be read gives a Key finding.
std::vector<Finding> VerifyRecord(const CaptureRecord& record, const VerifyRequest& request);

// What a valid record holds and what was checked, in one line.
std::string DescribeValidRecord(const CaptureRecord& record, const VerifyRequest& request);

}  // namespace tavro_record
