#pragma once

// Ed25519 keys and signatures through OpenSSL's libcrypto. Keys come from
// PEM files (openssl genpkey -algorithm ed25519); none is built in.

#include <memory>
#include <string>

namespace tavro_record {

class Ed25519Key {
public:
    // A private key (PEM "PRIVATE KEY") or, for checking only, a public key
    // (PEM "PUBLIC KEY"); nullptr and a message when the file holds neither
    // or a key of another kind.
    static std::unique_ptr<Ed25519Key> FromPrivatePem(const std::string& pem, std::string& error);
    static std::unique_ptr<Ed25519Key> FromPublicPem(const std::string& pem, std::string& error);
    ~Ed25519Key();
    Ed25519Key(const Ed25519Key&) = delete;
    Ed25519Key& operator=(const Ed25519Key&) = delete;

    // The public half as PEM text.
    std::string PublicPem() const;
    // The SHA-256 of the public half's DER form, in hexadecimal.
    std::string Fingerprint() const;
    // The signature of message in base64; "" when the key is public only.
    std::string Sign(const std::string& message) const;
    // Whether signature_base64 is this key's signature of message.
    bool Verifies(const std::string& message, const std::string& signature_base64) const;

private:
    explicit Ed25519Key(void* key) : pkey(key) {}
    void* pkey;  // EVP_PKEY, kept out of this header
};

}  // namespace tavro_record
