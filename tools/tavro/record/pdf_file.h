#pragma once

// A PDF in memory opened with qpdf, its failures turned into messages.

#include <functional>
#include <string>

class QPDF;

namespace tavro_record {

// Opens the bytes in pdf, which must outlive it; throws qpdf's exceptions.
void OpenPdf(QPDF& pdf, const std::string& bytes);

// Opens pdf and runs work on it; false and qpdf's message in error when the
// bytes are not a PDF it reads or work fails.
bool WithPdf(const std::string& pdf, std::string& error, const std::function<void(QPDF&)>& work);

// The document written out, object streams kept as qpdf chooses.
std::string PdfBytes(QPDF& pdf);

}  // namespace tavro_record
