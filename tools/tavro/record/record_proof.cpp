/*
 * Turns a finished capture into evidence that can be checked, and later recomputes the same values
 * to find what changed. Making has two stages: PrepareRecordProof reads document and key from disk
 * into a RecordProof, then ProveRecord applies that to the record. Signing comes last, because the
 * signature is taken over the record's canonical text as it stands at that moment. VerifyRecord
 * runs three separate checks and joins what they find instead of stopping at the first mismatch.
 */
#include "record/record_proof.h"

#include <filesystem>
#include <memory>

#include "record/ed25519_key.h"
#include "record/record_json.h"
#include "record/sha256.h"

namespace tavro_record {

// The count is stored beside the hash so that PointFindings can tell points removed or added from
// points altered in place.
void SealPoints(CaptureRecord& record) {
    record.point_count = CountPoints(record.strokes);
    record.points_sha256 = Sha256Hex(CanonicalPoints(record.strokes));
}

bool BindDocument(CaptureRecord& record, const std::string& path, std::string& error) {
    std::string sha256;
    if (!FileSha256Hex(path, sha256, error)) {
        return false;
    }
    // Reached only after the whole file was read and hashed, so a failure leaves the record's
    // earlier binding as it was.
    record.document = DocumentBinding{std::filesystem::path(path).filename().string(), sha256};
    return true;
}

bool SignRecord(CaptureRecord& record, const std::string& key_pem, std::string& error) {
    const std::unique_ptr<Ed25519Key> key = Ed25519Key::FromPrivatePem(key_pem, error);
    if (!key) {
        return false;
    }
    record.signer = RecordSigner{key->PublicPem(), key->Fingerprint()};
    // Clears what an earlier signing left, so the text signed below cannot depend on it.
    // SignatureFindings passes the record with its signature in place, and the two texts agree
    // only if the canonical form leaves the signature out.
    record.signature.clear();
    record.signature = key->Sign(CanonicalRecord(record));
    // An empty string is how a failed signing shows. The signer set above stays in the record
    // then, and ReadProof rejects a signer without a signature, so a record that got false here is
    // not one to write out.
    if (record.signature.empty()) {
        error = "the key could not sign";
        return false;
    }
    return true;
}

bool PrepareRecordProof(const std::string& bind_path, const std::string& key_path, RecordProof& proof,
                        std::string& error) {
    // Starts from nothing, so a proof used before cannot carry over an old binding or key.
    proof = {};
    // A scratch record lets BindDocument do the work before the capture exists; only its document
    // is kept.
    CaptureRecord bound;
    if (!bind_path.empty() && !BindDocument(bound, bind_path, error)) {
        return false;
    }
    proof.document = bound.document;
    if (key_path.empty()) {
        return true;
    }
    if (!ReadWholeFile(key_path, proof.signing_key_pem, error)) {
        return false;
    }
    // The parsed key is thrown away: this only shows that the text is a private key. SignRecord
    // parses the same text again when it signs.
    if (!Ed25519Key::FromPrivatePem(proof.signing_key_pem, error)) {
        // The key parser sees text and not a path, so the file is named here.
        error = key_path + ": " + error;
        return false;
    }
    return true;
}

// The document is assigned even when proof has none, which removes an earlier binding. An empty
// key text means that no signature was asked for; that counts as success and leaves the signature
// members untouched.
bool ProveRecord(CaptureRecord& record, const RecordProof& proof, std::string& error) {
    SealPoints(record);
    record.document = proof.document;
    return proof.signing_key_pem.empty() || SignRecord(record, proof.signing_key_pem, error);
}

namespace {

// Compares the points with the count and hash stored in the same record. The count goes first and
// returns at once: with 120 stored and 119 held the hash would differ as well, and one cause would
// be told twice.
std::vector<Finding> PointFindings(const CaptureRecord& record) {
    const size_t held = CountPoints(record.strokes);
    if (held != record.point_count) {
        return {{Mismatch::Points, "points changed: the record holds " + std::to_string(held) +
                                       " points but was made with " + std::to_string(record.point_count) +
                                       " (points removed or added)"}};
    }
    if (Sha256Hex(CanonicalPoints(record.strokes)) != record.points_sha256) {
        return {{Mismatch::Points,
                 "points changed: their SHA-256 is not the points_sha256 the record was made with "
                 "(a point moved or its time changed)"}};
    }
    return {};
}

std::vector<Finding> DocumentFindings(const CaptureRecord& record, const VerifyRequest& request) {
    // Without a document to compare, nothing is reported even for a bound record;
    // DescribeValidRecord then says that the binding was not checked.
    if (!request.document_sha256) {
        return {};
    }
    if (!record.document) {
        return {{Mismatch::Document, "document not bound: the record was made without --bind"}};
    }
    // Compared as text, so the request needs the lower-case form that Sha256Hex gives.
    if (*request.document_sha256 != record.document->sha256) {
        return {{Mismatch::Document, "document changed: its SHA-256 is " + *request.document_sha256 +
                                         ", the record is bound to " + record.document->name + " with " +
                                         record.document->sha256}};
    }
    return {};
}

// An unsigned record is a finding only when the caller gave a key to check against. A signed one
// is checked first with the key it carries, then that key is compared with the given one, so a
// single record can yield both a Signature and a Key finding.
std::vector<Finding> SignatureFindings(const CaptureRecord& record, const VerifyRequest& request) {
    if (!record.signer) {
        return request.public_key_pem
                   ? std::vector<Finding>{{Mismatch::Signature, "signature missing: the record is not signed"}}
                   : std::vector<Finding>{};
    }
    std::vector<Finding> findings;
    std::string error;
    const std::unique_ptr<Ed25519Key> signer = Ed25519Key::FromPublicPem(record.signer->public_key_pem, error);
    // The fingerprint is recomputed from the key itself, because the messages and the comparison
    // with the given key below use the stored one.
    if (!signer || signer->Fingerprint() != record.signer->fingerprint) {
        findings.push_back({Mismatch::Signature,
                            "signature wrong: the record's signer key is unreadable or not the "
                            "key its fingerprint names"});
    } else if (!signer->Verifies(CanonicalRecord(record), record.signature)) {
        findings.push_back({Mismatch::Signature, "signature wrong: it does not verify with the record's key " +
                                                     record.signer->fingerprint +
                                                     " (the record or its signature "
                                                     "changed after signing)"});
    }
    if (request.public_key_pem) {
        const std::unique_ptr<Ed25519Key> given = Ed25519Key::FromPublicPem(*request.public_key_pem, error);
        if (!given) {
            findings.push_back({Mismatch::Key, "key unreadable: --key is " + error});
        } else if (given->Fingerprint() != record.signer->fingerprint) {
            findings.push_back({Mismatch::Key, "key replaced: the record was signed with key " +
                                                   record.signer->fingerprint + ", not with the given key " +
                                                   given->Fingerprint()});
        }
    }
    return findings;
}

}  // namespace

std::vector<Finding> VerifyRecord(const CaptureRecord& record, const VerifyRequest& request) {
    std::vector<Finding> findings = PointFindings(record);
    // The list's order, with Signature pushed before Key inside SignatureFindings, is what keeps
    // the findings in the order of Mismatch.
    for (auto&& more : {DocumentFindings(record, request), SignatureFindings(record, request)}) {
        findings.insert(findings.end(), more.begin(), more.end());
    }
    return findings;
}

// Checks nothing itself: call it only when VerifyRecord gave no finding for the same record and
// request. An unsigned, unbound record gives "valid: 120 points in 3 strokes, unchanged; not
// signed".
std::string DescribeValidRecord(const CaptureRecord& record, const VerifyRequest& request) {
    std::string text = "valid: " + std::to_string(record.point_count) + " points in " +
                       std::to_string(record.strokes.size()) + " strokes, unchanged";
    if (record.document) {
        text += request.document_sha256 ? "; bound to " + record.document->name + ", which matches"
                                        : "; bound to " + record.document->name + " (not checked: no --document)";
    }
    if (record.signer) {
        text += "; signed by key " + record.signer->fingerprint +
                (request.public_key_pem ? ", the given key" : " (not checked against a key of yours: no --key)");
    } else {
        text += "; not signed";
    }
    return text;
}

}  // namespace tavro_record
