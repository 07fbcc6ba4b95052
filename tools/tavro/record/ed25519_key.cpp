/*
 * Wraps an OpenSSL key that holds an Ed25519 pair or its public half, to sign text and check
 * signatures. The two factories are the way in: they check the key's type, so the methods can rely
 * on it, and the object then owns the key until its destructor frees it. Signatures travel as
 * base64 text, which is read back strictly.
 */
#include "record/ed25519_key.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <vector>

#include "record/sha256.h"

namespace tavro_record {
namespace {

EVP_PKEY* Key(void* pkey) { return static_cast<EVP_PKEY*>(pkey); }

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct MdContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// The BIO reads text in place without copying it, so text must outlive the BIO. In the factories
// the temporary BIO lives until the PEM call has returned.
std::unique_ptr<BIO, BioFree> MemoryBio(const std::string& text) {
    return std::unique_ptr<BIO, BioFree>(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

std::string Base64(const std::vector<unsigned char>& bytes) {
    // Four characters for every three bytes begun, plus one for the NUL that EVP_EncodeBlock
    // writes: 64 bytes need 4 * 22 + 1 = 89, and the resize leaves 88.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(length));
    return text;
}

// The bytes of a base64 text whose length says it holds exactly count bytes.
bool FromBase64(const std::string& text, size_t count, std::vector<unsigned char>& bytes) {
    if (text.size() != 4 * ((count + 2) / 3)) {
        return false;
    }
    bytes.assign(text.size(), 0);
    const int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    // EVP_DecodeBlock counts the padding as data: the 88 characters of a signature give 66 bytes,
    // and the resize to count cuts the last two.
    if (length < 0 || static_cast<size_t>(length) < count) {
        return false;
    }
    bytes.resize(count);
    // Encoding again refuses other spellings of the same bytes, such as stray bits before the
    // padding, so a signature has exactly one accepted text.
    return Base64(bytes) == text;
}

constexpr size_t SIGNATURE_SIZE = 64;

}  // namespace

std::unique_ptr<Ed25519Key> Ed25519Key::FromPrivatePem(const std::string& pem, std::string& error) {
    EVP_PKEY* key = PEM_read_bio_PrivateKey(MemoryBio(pem).get(), nullptr, nullptr, nullptr);
    if (key == nullptr || EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
        // EVP_PKEY_free accepts null, so unreadable PEM and a key of another type share this path.
        EVP_PKEY_free(key);
        error = "not an Ed25519 private key in PEM form (make one with: openssl genpkey -algorithm ed25519)";
        return nullptr;
    }
    return std::unique_ptr<Ed25519Key>(new Ed25519Key(key));
}

std::unique_ptr<Ed25519Key> Ed25519Key::FromPublicPem(const std::string& pem, std::string& error) {
    EVP_PKEY* key = PEM_read_bio_PUBKEY(MemoryBio(pem).get(), nullptr, nullptr, nullptr);
    if (key == nullptr || EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        error = "not an Ed25519 public key in PEM form (make one with: openssl pkey -in KEY -pubout)";
        return nullptr;
    }
    return std::unique_ptr<Ed25519Key>(new Ed25519Key(key));
}

Ed25519Key::~Ed25519Key() { EVP_PKEY_free(Key(pkey)); }

std::string Ed25519Key::PublicPem() const {
    const std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PUBKEY(bio.get(), Key(pkey));
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

std::string Ed25519Key::Fingerprint() const {
    // With der null, i2d_PUBKEY allocates the buffer itself, which is why OPENSSL_free has to
    // release it.
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(Key(pkey), &der);
    const std::string bytes(reinterpret_cast<const char*>(der), static_cast<size_t>(length > 0 ? length : 0));
    OPENSSL_free(der);
    return Sha256Hex(bytes);
}

std::string Ed25519Key::Sign(const std::string& message) const {
    const std::unique_ptr<EVP_MD_CTX, MdContextFree> context(EVP_MD_CTX_new());
    std::vector<unsigned char> signature(SIGNATURE_SIZE);
    size_t length = signature.size();
    // No digest is named because Ed25519 does its own hashing; it also takes the whole message in
    // one call, with no update steps.
    if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, Key(pkey)) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
        return "";
    }
    signature.resize(length);
    return Base64(signature);
}

bool Ed25519Key::Verifies(const std::string& message, const std::string& signature_base64) const {
    std::vector<unsigned char> signature;
    if (!FromBase64(signature_base64, SIGNATURE_SIZE, signature)) {
        return false;
    }
    const std::unique_ptr<EVP_MD_CTX, MdContextFree> context(EVP_MD_CTX_new());
    // Only 1 means a match: OpenSSL reports a wrong signature or an error with other values, so a
    // plain truth test would not do.
    return EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, Key(pkey)) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace tavro_record
