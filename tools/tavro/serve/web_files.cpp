/*
 * Looks up the built-in page files by request path in a fixed table that pairs each path with its
 * content type and body.
 */
#include "serve/web_files.h"

#include <array>

#include "favicon_svg.h"
#include "index_html.h"
#include "page_css.h"
#include "page_js.h"
#include "reason_words_js.h"
#include "tavro_js.h"

namespace tavro_serve {
namespace {

const std::array<WebFile, 6> FILES = {{
    {"/", "text/html; charset=utf-8", INDEX_HTML},
    {"/tavro.js", "text/javascript; charset=utf-8", TAVRO_JS},
    {"/page.js", "text/javascript; charset=utf-8", PAGE_JS},
    {"/reason_words.js", "text/javascript; charset=utf-8", REASON_WORDS_JS},
    {"/page.css", "text/css; charset=utf-8", PAGE_CSS},
    {"/favicon.svg", "image/svg+xml", FAVICON_SVG},
}};

}  // namespace

const WebFile* FindWebFile(std::string_view path) {
    for (const WebFile& file : FILES) {
        // The match is exact: "/index.html" finds nothing, as the page is listed only under "/".
        if (file.path == path) {
            // Points into the static table, so the caller must not free it.
            return &file;
        }
    }
    return nullptr;
}

}  // namespace tavro_serve
