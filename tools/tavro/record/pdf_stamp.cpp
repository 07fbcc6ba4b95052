#include "record/pdf_stamp.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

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

// The page's /Rotate, the clockwise turn it is displayed with, as 0, 90,
// 180 or 270; -1 when it is not a multiple of 90.
int PageRotation(QPDFPageObjectHelper& page) {
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (!rotate.isInteger()) {
        return 0;
    }
    const long long turn = rotate.getIntValue();
    return turn % 90 != 0 ? -1 : static_cast<int>((turn % 360 + 360) % 360);
}

// The box at (x, y), width x height points in the page as displayed, in the
// page's own coordinates: the displayed page is the crop box turned
// clockwise by rotation.
QPDFObjectHandle::Rectangle PageSpaceBox(QPDFPageObjectHelper& page, int rotation, const StampPlace& place,
                                         double height) {
    const QPDFObjectHandle::Rectangle crop = page.getCropBox().getArrayAsRectangle();
    const double left = std::min(crop.llx, crop.urx);
    const double bottom = std::min(crop.lly, crop.ury);
    const double width = std::fabs(crop.urx - crop.llx);
    const double tall = std::fabs(crop.ury - crop.lly);
    // A displayed point (u, v) from the displayed lower left corner.
    const auto in_page = [&](double u, double v) -> std::pair<double, double> {
        switch (rotation) {
            case 90:
                return {left + width - v, bottom + u};
            case 180:
                return {left + width - u, bottom + tall - v};
            case 270:
                return {left + v, bottom + tall - u};
            default:
                return {left + u, bottom + v};
        }
    };
    const auto [x0, y0] = in_page(place.x, place.y);
    const auto [x1, y1] = in_page(place.x + place.width, place.y + height);
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// Draws form on page inside box, upright as the page is displayed (qpdf
// turns the form against the page's /Rotate, which it reads as 90, 180 or
// 270 only: -90 or 450 is written as the same turn in those terms), the
// page's own drawing kept in a saved graphics state of its own so that it
// cannot move the ink.
void PlaceForm(QPDF& document, QPDFPageObjectHelper& page, int rotation, QPDFObjectHandle form,
               const QPDFObjectHandle::Rectangle& box) {
    if (page.getAttribute("/Rotate", false).isInteger()) {
        page.getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotation));
    }
    QPDFObjectHandle resources = page.getAttribute("/Resources", true);
    if (!resources.hasKey("/XObject")) {
        resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
    }
    int suffix = 1;
    const std::string name = resources.getUniqueResourceName("/TavroSignature", suffix);
    resources.getKey("/XObject").replaceKey(name, form);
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
        QPDFPageObjectHelper& page = all[static_cast<size_t>(place.page) - 1];
        const int rotation = PageRotation(page);
        if (rotation < 0) {
            error = "page " + std::to_string(place.page) + " has a /Rotate that is not a multiple of 90";
            return false;
        }
        PlaceForm(target, page, rotation, InkForm(target, ink), PageSpaceBox(page, rotation, place, height));
        AttachRecordTo(target, record_json);
        out = PdfBytes(target);
        return true;
    } catch (const std::exception& failure) {
        error = std::string("PDF: ") + failure.what();
        return false;
    }
}

}  // namespace tavro_record
