#include "record/pdf_stamp.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <cstdio>

#include "record/pdf_attachment.h"
#include "record/pdf_file.h"
#include "record/signature_pdf.h"

namespace tavro_record {

bool ParseStampPlace(const std::string& text, StampPlace& place) {
    double x = 0;
    double y = 0;
    double width = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%lf,%lf,%lf%c", &x, &y, &width, &end) != 3 || !std::isfinite(x) ||
        !std::isfinite(y) || !std::isfinite(width) || width <= 0) {
        return false;
    }
    place.x = x;
    place.y = y;
    place.width = width;
    return true;
}

namespace {

// The ink's page as a form XObject copied into document.
QPDFObjectHandle InkForm(QPDF& document, QPDF& ink) {
    QPDFPageObjectHelper ink_page = QPDFPageDocumentHelper(ink).getAllPages().front();
    return document.copyForeignObject(ink_page.getFormXObjectForPage());
}

// Draws form on page inside the place's box, the page's own drawing kept in
// a saved graphics state of its own so that it cannot move the ink.
void PlaceForm(QPDF& document, QPDFPageObjectHelper& page, QPDFObjectHandle form, const StampPlace& place,
               double height) {
    QPDFObjectHandle resources = page.getAttribute("/Resources", true);
    if (!resources.hasKey("/XObject")) {
        resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
    }
    int suffix = 1;
    const std::string name = resources.getUniqueResourceName("/TavroSignature", suffix);
    resources.getKey("/XObject").replaceKey(name, form);
    const QPDFObjectHandle::Rectangle box(place.x, place.y, place.x + place.width, place.y + height);
    const std::string placement = page.placeFormXObject(form, name, box, true, true, true);
    page.addPageContents(QPDFObjectHandle::newStream(&document, "q\n"), true);
    page.addPageContents(QPDFObjectHandle::newStream(&document, "\nQ\nq\n" + placement + "\nQ\n"), false);
}

}  // namespace

bool StampPdf(const std::string& document, const CaptureRecord& record, const std::string& record_json,
              const StampPlace& place, std::string& out, std::string& error) {
    const std::string ink_pdf = InkPdf(record, PdfInk{});
    try {
        QPDF ink;
        OpenPdf(ink, ink_pdf);
        QPDF target;
        OpenPdf(target, document);
        QPDFPageDocumentHelper pages(target);
        pages.pushInheritedAttributesToPage();
        std::vector<QPDFPageObjectHelper> all = pages.getAllPages();
        if (place.page < 1 || static_cast<size_t>(place.page) > all.size()) {
            error = "the document has " + std::to_string(all.size()) + " pages, no page " + std::to_string(place.page);
            return false;
        }
        const QPDFObjectHandle::Rectangle ink_box =
            QPDFPageDocumentHelper(ink).getAllPages().front().getMediaBox().getArrayAsRectangle();
        const double height = place.width * (ink_box.ury - ink_box.lly) / (ink_box.urx - ink_box.llx);
        PlaceForm(target, all[static_cast<size_t>(place.page) - 1], InkForm(target, ink), place, height);
        AttachRecordTo(target, record_json);
        out = PdfBytes(target);
        return true;
    } catch (const std::exception& failure) {
        error = std::string("PDF: ") + failure.what();
        return false;
    }
}

}  // namespace tavro_record
