/*
 * Signs records, changes them and checks which findings VerifyRecord returns, where an empty list
 * means the record holds. The fixture binds and signs a record once per test and keeps it as
 * stored text, and tests change either that text or the record read back from it. What is found
 * depends on the request too: a record can be consistent in itself and still fail against the key
 * or document the caller expects. The last tests cover RecordProof, which is prepared from files
 * first and applied to a finished record later.
 */
#include <gtest/gtest.h>

#include "record/ed25519_key.h"
#include "record_fixture.h"
#include "record/record_json.h"
#include "record/record_reader.h"
#include "record/sha256.h"

using namespace record_test;

namespace {

// A record bound to a document and signed, as stored, and what checks it.
class SignedRecord : public testing::Test {
protected:
    // The document is bound before signing because the signature covers the binding; bound
    // afterwards, the record would no longer match its signature. The assertions name the step
    // that failed, and a fatal failure here keeps the test body from running.
    void SetUp() override {
        CaptureRecord record = FixtureRecord();
        std::string error;
        ASSERT_TRUE(BindDocument(record, directory.File("contract.pdf", DOCUMENT), error)) << error;
        ASSERT_TRUE(SignRecord(record, keys.private_pem, error)) << error;
        stored = RecordJson(record);
    }

    // The findings for the stored text after the change, checked against the
    // signer's public key and the document.
    std::vector<Finding> Verify(const std::string& json, const VerifyRequest& request) {
        // A changed text must still be readable, so that the refusal comes from VerifyRecord and
        // not from the reader. EXPECT is used because the ASSERT macros return without a value and
        // so cannot stand in a function that returns findings.
        CaptureRecord read;
        std::string error;
        EXPECT_TRUE(ReadRecord(json, read, error)) << error;
        return VerifyRecord(read, request);
    }
    // The strictest request: the record must be signed by this key and bound to this document. An
    // empty request {} leaves out both comparisons and asks only whether the record agrees with
    // itself.
    VerifyRequest Everything() const { return {keys.public_pem, Sha256Hex(DOCUMENT)}; }

    // The same text is written to contract.pdf and hashed for the request. The file is written in
    // binary mode, so both hashes are over the same bytes.
    static constexpr const char* DOCUMENT = "%PDF-1.4 the contract";
    TemporaryDirectory directory;
    // googletest builds a new fixture object for each test, so every test has its own key pair and
    // directory.
    KeyPair keys = NewKeyPair();
    std::string stored;
};

TEST_F(SignedRecord, VerifiesWithItsKeyAndDocument) {
    EXPECT_TRUE(Verify(stored, Everything()).empty());
    EXPECT_TRUE(Verify(stored, {}).empty()) << "the record checks itself without key and document";
    CaptureRecord read;
    std::string error;
    ASSERT_TRUE(ReadRecord(stored, read, error));
    // The binding keeps only the file's name, without the temporary directory it was read from.
    EXPECT_EQ(read.document->name, "contract.pdf");
    EXPECT_EQ(read.document->sha256, Sha256Hex(DOCUMENT));
    const std::unique_ptr<Ed25519Key> key = Ed25519Key::FromPublicPem(keys.public_pem, error);
    ASSERT_TRUE(key);
    // The fingerprint in the record must be the one computed from the public key alone, so a
    // reader can compare it with a key obtained elsewhere.
    EXPECT_EQ(read.signer->fingerprint, key->Fingerprint());
    EXPECT_EQ(read.signer->public_key_pem, keys.public_pem);
    EXPECT_EQ(DescribeValidRecord(read, Everything()),
              "valid: 5 points in 2 strokes, unchanged; bound to contract.pdf, which matches; signed by key " +
                  key->Fingerprint() + ", the given key");
}

// A change an attacker makes to the stored text, and what the check says.
struct Tampering {
    const char* what;
    const char* from;
    const char* to;
    // The kind of the first finding only. One change can lead to several findings, and the test
    // leaves the later ones open.
    Mismatch first;
    const char* message;
};

// Each case runs SetUp again, so it changes a freshly signed record and not one already changed by
// another case.
class TamperedRecord : public SignedRecord, public testing::WithParamInterface<Tampering> {};

TEST_P(TamperedRecord, IsRefusedWithItsOwnMessage) {
    std::string json = stored;
    // Finds the first match only. The pattern for the document's hash starts with a quote, so it
    // cannot match inside the name points_sha256.
    const size_t at = json.find(GetParam().from);
    ASSERT_NE(at, std::string::npos) << GetParam().from;
    json.replace(at, std::string(GetParam().from).size(), GetParam().to);
    const std::vector<Finding> findings = Verify(json, Everything());
    ASSERT_FALSE(findings.empty()) << json;
    EXPECT_EQ(findings.front().kind, GetParam().first) << findings.front().message;
    EXPECT_NE(findings.front().message.find(GetParam().message), std::string::npos) << findings.front().message;
}

// Changes to points, times, pen-ups or the count are reported as Points, with the counts named
// when they differ: removing one of 5 points gives "holds 4 points but was made with 5", and
// lowering only the stored count gives the reverse. The device is outside the points' hash, so
// only the signature reveals that change.
INSTANTIATE_TEST_SUITE_P(Cases, TamperedRecord,
                         testing::Values(Tampering{"a point moved", "[300, 200, 12.500]", "[301, 200, 12.500]",
                                                   Mismatch::Points, "points changed: their SHA-256"},
                                         Tampering{"a time changed", "[300, 200, 12.500]", "[300, 200, 12.501]",
                                                   Mismatch::Points, "a point moved or its time changed"},
                                         Tampering{"a point removed", "[300, 200, 12.500], ", "", Mismatch::Points,
                                                   "holds 4 points but was made with 5"},
                                         Tampering{"a pen-up moved", "\"pen_up_ms\": 27.000", "\"pen_up_ms\": 28.000",
                                                   Mismatch::Points, "points changed"},
                                         Tampering{"the point count with the point", "\"point_count\": 5",
                                                   "\"point_count\": 4", Mismatch::Points,
                                                   "holds 5 points but was made with 4"},
                                         Tampering{"the device changed", "/dev/ttyS0", "/dev/ttyS1",
                                                   Mismatch::Signature, "signature wrong: it does not verify"},
                                         Tampering{"the document's hash replaced", "\"sha256\": \"", "\"sha256\": \"0",
                                                   Mismatch::Document, "document changed: its SHA-256 is"},
                                         Tampering{"the signature replaced", "\"signature\": \"",
                                                   "\"signature\": \"AAAA", Mismatch::Signature, "signature wrong"}),
                         CaseName<Tampering>);

// The record itself is untouched here, so its signature still verifies and the document is the
// single finding.
TEST_F(SignedRecord, ADifferentDocumentIsRefused) {
    const std::vector<Finding> findings = Verify(stored, {keys.public_pem, Sha256Hex("%PDF-1.4 another contract")});
    ASSERT_EQ(findings.size(), 1U);
    EXPECT_EQ(findings[0].kind, Mismatch::Document);
    EXPECT_NE(findings[0].message.find("bound to contract.pdf"), std::string::npos) << findings[0].message;
}

TEST_F(SignedRecord, AnotherValidSignatureOfAnotherRecordIsRefused) {
    // This record has the same points and the same key but no bound document. Its signature is
    // genuine, yet it must fail on the stored record, which shows that the signature covers the
    // binding. No Key finding follows, as the signer is still the given key.
    CaptureRecord other = FixtureRecord();
    std::string error;
    ASSERT_TRUE(SignRecord(other, keys.private_pem, error));
    CaptureRecord read;
    ASSERT_TRUE(ReadRecord(stored, read, error));
    read.signature = other.signature;
    const std::vector<Finding> findings = VerifyRecord(read, Everything());
    ASSERT_EQ(findings.size(), 1U);
    EXPECT_EQ(findings[0].kind, Mismatch::Signature);
}

TEST_F(SignedRecord, ARecordSignedAgainWithAnotherKeyIsRefusedForTheGivenKey) {
    CaptureRecord read;
    std::string error;
    ASSERT_TRUE(ReadRecord(stored, read, error));
    read.strokes[0].points[0].x = 900;
    // Sealing again makes the hash fit the moved point, and signing again makes the signature fit
    // the new hash. Nothing inside the record then gives the change away; only a public key the
    // caller already holds does, hence the empty result for {} and the Key finding below.
    SealPoints(read);
    ASSERT_TRUE(SignRecord(read, NewKeyPair().private_pem, error));
    EXPECT_TRUE(Verify(RecordJson(read), {}).empty()) << "consistent in itself";
    const std::vector<Finding> findings = Verify(RecordJson(read), Everything());
    ASSERT_EQ(findings.size(), 1U);
    EXPECT_EQ(findings[0].kind, Mismatch::Key);
    EXPECT_NE(findings[0].message.find("key replaced: the record was signed with key"), std::string::npos)
        << findings[0].message;
}

TEST_F(SignedRecord, AReplacedPublicKeyNoLongerVerifies) {
    CaptureRecord read;
    std::string error;
    ASSERT_TRUE(ReadRecord(stored, read, error));
    const std::unique_ptr<Ed25519Key> other = Ed25519Key::FromPublicPem(NewKeyPair().public_pem, error);
    // Key and fingerprint are replaced together, so they agree with each other. The old signature
    // fails under the new key, and the new key is not the given one, which makes two findings in
    // that order.
    read.signer = RecordSigner{other->PublicPem(), other->Fingerprint()};
    const std::vector<Finding> findings = VerifyRecord(read, Everything());
    ASSERT_EQ(findings.size(), 2U);
    EXPECT_EQ(findings[0].kind, Mismatch::Signature);
    EXPECT_EQ(findings[1].kind, Mismatch::Key);
}

TEST(UnsignedRecord, IsRefusedWhenAKeyIsExpectedOrADocumentIsGiven) {
    const CaptureRecord record = FixtureRecord();
    // Without a key or document in the request, a missing signature or binding is no finding. The
    // request below asks for both, and the document is reported before the signature.
    EXPECT_TRUE(VerifyRecord(record, {}).empty());
    const std::vector<Finding> findings = VerifyRecord(record, {NewKeyPair().public_pem, Sha256Hex("x")});
    ASSERT_EQ(findings.size(), 2U);
    EXPECT_EQ(findings[0].kind, Mismatch::Document);
    EXPECT_EQ(findings[0].message, "document not bound: the record was made without --bind");
    EXPECT_EQ(findings[1].kind, Mismatch::Signature);
    EXPECT_EQ(findings[1].message, "signature missing: the record is not signed");
}

TEST(RecordProof, IsReadBeforeTheCaptureAndAppliedAfter) {
    TemporaryDirectory directory;
    const KeyPair keys = NewKeyPair();
    RecordProof proof;
    std::string error;
    ASSERT_TRUE(PrepareRecordProof(directory.File("deed.pdf", "deed"), directory.File("key.pem", keys.private_pem),
                                   proof, error))
        << error;
    CaptureRecord record = FixtureRecord();
    // With the hash cleared, the comparison below can hold only if ProveRecord seals the points
    // itself.
    record.points_sha256.clear();
    ASSERT_TRUE(ProveRecord(record, proof, error)) << error;
    EXPECT_EQ(record.points_sha256, FixtureRecord().points_sha256);
    EXPECT_EQ(record.document->name, "deed.pdf");
    EXPECT_TRUE(VerifyRecord(record, {keys.public_pem, Sha256Hex("deed")}).empty());

    // Empty paths mean nothing to bind and nothing to sign. The proof object is used a second time
    // on purpose of the check: the document and key from the first call must not carry over.
    ASSERT_TRUE(PrepareRecordProof("", "", proof, error));
    record = FixtureRecord();
    ASSERT_TRUE(ProveRecord(record, proof, error));
    EXPECT_FALSE(record.document);
    EXPECT_FALSE(record.signer);
}

TEST(RecordProof, RefusesKeysThatAreNotEd25519PrivateKeysAndMissingFiles) {
    TemporaryDirectory directory;
    RecordProof proof;
    std::string error;
    // A public key is valid PEM but cannot sign, so it is refused while preparing, before any
    // record exists. The error names the file.
    EXPECT_FALSE(PrepareRecordProof("", directory.File("public.pem", NewKeyPair().public_pem), proof, error));
    EXPECT_NE(error.find("public.pem: not an Ed25519 private key"), std::string::npos) << error;
    EXPECT_FALSE(PrepareRecordProof("", (directory.path / "none.pem").string(), proof, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    EXPECT_FALSE(PrepareRecordProof((directory.path / "none.pdf").string(), "", proof, error));
    EXPECT_NE(error.find("none.pdf"), std::string::npos) << error;
}

}  // namespace
