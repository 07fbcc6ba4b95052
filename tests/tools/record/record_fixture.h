#pragma once

// A small capture record for the tests, and Ed25519 keys made for them.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "record/capture_record.h"
#include "record/record_proof.h"

namespace record_test {

using namespace tavro_record;

// Two strokes, the second still down when the capture ended.
inline CaptureRecord FixtureRecord() {
    CaptureRecord record;
    record.device = {"RS232", std::string("TAVRO 2.1\0\xff\"", 12), std::nullopt, std::nullopt, "/dev/ttyS0", 19200};
    record.driver_version = "1.0.0";
    record.start_utc = "2027-01-02T18:10:44.123Z";
    record.end_utc = "2027-01-02T18:10:47.500Z";
    record.strokes = {
        {{{100, 200, 0.25}, {300, 200, 12.5}, {300, 400, 20.125}}, 27.0},
        {{{0, 1023, 35.001}, {1023, 0, 41.0}}, std::nullopt},
    };
    record.dropped_pen_bytes = 0;
    SealPoints(record);
    return record;
}

// A directory of the test's own, removed at the end.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavro-record-XXXXXX").string();
        path = mkdtemp(pattern.data()) ? pattern : "";
    }
    ~TemporaryDirectory() { std::filesystem::remove_all(path); }
    std::string File(const std::string& name, const std::string& contents) const {
        const std::string file = (std::filesystem::path(path) / name).string();
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }

    std::filesystem::path path;
};

// A new Ed25519 key pair as PEM texts: the private key, then the public.
struct KeyPair {
    std::string private_pem;
    std::string public_pem;
};

inline KeyPair NewKeyPair() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    KeyPair pair;
    for (const bool is_private : {true, false}) {
        BIO* bio = BIO_new(BIO_s_mem());
        if (is_private) {
            PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        } else {
            PEM_write_bio_PUBKEY(bio, key);
        }
        char* data = nullptr;
        const long length = BIO_get_mem_data(bio, &data);
        (is_private ? pair.private_pem : pair.public_pem).assign(data, static_cast<size_t>(length));
        BIO_free(bio);
    }
    EVP_PKEY_free(key);
    return pair;
}

// A case's "what" as a test name.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& param) {
    std::string name = param.param.what;
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

}  // namespace record_test
