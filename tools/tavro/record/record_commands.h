#pragma once

// What tavro verify and tavro stamp do, apart from reading their command
// lines.

#include <cstdio>
#include <string>

#include "record/pdf_stamp.h"

namespace tavro_record {

// The exit statuses besides those of the mismatches (record_proof.h).
inline constexpr int VERIFY_VALID = 0;
inline constexpr int VERIFY_UNREADABLE = 1;

struct VerifyArguments {
    std::string record_path;
    std::string key_path;       // "" when --key was not given
    std::string document_path;  // "" when --document was not given
};

// Prints "valid: ..." on out, or each mismatch on err; gives VERIFY_VALID,
// VERIFY_UNREADABLE when a file cannot be read, else the status of the
// first mismatch.
int VerifyRecordFile(const VerifyArguments& arguments, FILE* out, FILE* err);

struct StampArguments {
    std::string document_path;
    std::string record_path;
    StampPlace place;
};

// The stamped document's bytes. The record must verify and be bound to the
// document as it is now; false and a message otherwise.
bool StampDocument(const StampArguments& arguments, std::string& stamped, std::string& error);

}  // namespace tavro_record
