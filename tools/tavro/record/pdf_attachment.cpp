/*
 * Embeds a capture record in a PDF as an attachment and reads it back, finding it by
 * RECORD_ATTACHMENT_NAME in both directions. The two functions that take PDF bytes do their work
 * inside WithPdf, so an exception thrown by qpdf in their lambdas comes back as false with a
 * message.
 */
#include "record/pdf_attachment.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "record/pdf_file.h"
#include "record/signature_pdf.h"

namespace tavro_record {

void AttachRecordTo(QPDF& pdf, const std::string& record_json) {
    QPDFEFStreamObjectHelper stream = QPDFEFStreamObjectHelper::createEFStream(pdf, record_json);
    stream.setSubtype("application/json");
    QPDFFileSpecObjectHelper file = QPDFFileSpecObjectHelper::createFileSpec(pdf, RECORD_ATTACHMENT_NAME, stream);
    file.setDescription(
        "The capture record of the signature: its points with their times, their SHA-256, the "
        "signed document's SHA-256 and the record's signature");
    QPDFEmbeddedFileDocumentHelper(pdf).replaceEmbeddedFile(RECORD_ATTACHMENT_NAME, file);
}

bool AttachRecord(const std::string& pdf, const std::string& record_json, std::string& out, std::string& error) {
    return WithPdf(pdf, error, [&](QPDF& document) {
        AttachRecordTo(document, record_json);
        out = PdfBytes(document);
    });
}

bool AttachedRecord(const std::string& pdf, std::string& record_json, std::string& error) {
    bool found = false;
    const bool read = WithPdf(pdf, error, [&](QPDF& document) {
        const auto file = QPDFEmbeddedFileDocumentHelper(document).getEmbeddedFile(RECORD_ATTACHMENT_NAME);
        if (file) {
            // Decoded through the stream's filters, since the PDF may hold the data compressed and
            // the caller needs the JSON bytes themselves.
            const std::shared_ptr<Buffer> data = file->getEmbeddedFileStream().getStreamData(qpdf_dl_all);
            record_json.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
            found = true;
        }
    });
    // WithPdf's true says only that nothing was thrown, so a missing attachment needs its own
    // message; after a failed read, error already holds qpdf's and is kept.
    if (read && !found) {
        error = std::string("the PDF has no ") + RECORD_ATTACHMENT_NAME;
    }
    return read && found;
}

}  // namespace tavro_record
