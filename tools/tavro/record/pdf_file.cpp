/*
 * Opens a PDF held in memory, runs a caller's work on it and writes it back to bytes, turning
 * exceptions into messages.
 */
#include "record/pdf_file.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace tavro_record {

void OpenPdf(QPDF& pdf, const std::string& bytes) {
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("document.pdf", bytes.data(), bytes.size());
}

bool WithPdf(const std::string& pdf, std::string& error, const std::function<void(QPDF&)>& work) {
    try {
        // Lives only for this call, so work must copy out whatever it wants to keep.
        QPDF document;
        OpenPdf(document, pdf);
        work(document);
        return true;
    } catch (const std::exception& failure) {
        error = std::string("PDF: ") + failure.what();
        return false;
    }
}

std::string PdfBytes(QPDF& pdf) {
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // Derives the file's ID from its content instead of the time, so equal documents give equal
    // bytes.
    writer.setDeterministicID(true);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

}  // namespace tavro_record
