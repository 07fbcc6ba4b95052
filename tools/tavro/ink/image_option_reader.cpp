/*
 * Reads the image options given on a command line into an ImageOptions that already holds the
 * defaults, and supplies the option names and help text. ReadImageOptions first checks each number
 * against its own range, then checks the combinations: a margin must leave room in a given width,
 * and a dpi with a margin must keep the image within MAX_IMAGE_WIDTH. The first check that fails
 * ends the reading with its message in error.
 */
#include "ink/image_option_reader.h"

#include "ink/pen_strokes.h"

namespace tavro_tool {
namespace {

// The widest margin: a quarter of the widest image on each side.
constexpr int MAX_MARGIN = MAX_IMAGE_WIDTH / 4;

// Hands value's present content to WholeNumberOption as the starting number and copies the result
// back on success. On false, value is unchanged and error quotes the text given.
bool ReadWhole(const CommandOptions& options, const std::string& name, long low, long high, const std::string& unit,
               std::optional<int>& value, std::string& error) {
    std::optional<long> number = value;
    if (!WholeNumberOption(options, name, low, high, number)) {
        error = "--" + name + " is " + std::to_string(low) + " to " + std::to_string(high) + " " + unit + ", not '" +
                TextOption(options, name, "") + "'";
        return false;
    }
    // The cast to int loses nothing: the widest range asked for here ends at 8192.
    value = number ? std::optional<int>(static_cast<int>(*number)) : std::nullopt;
    return true;
}

}  // namespace

// The list is built at the first call and lives until the program ends, so callers may keep the
// reference. Each name must match one that ReadImageOptions reads.
const std::vector<std::string>& ImageOptionNames() {
    static const std::vector<std::string> NAMES = {"width", "pen-width", "margin", "dpi"};
    return NAMES;
}

const std::vector<std::string>& ImageFlagNames() {
    static const std::vector<std::string> NAMES = {"smooth"};
    return NAMES;
}

// The limits and defaults are typed out here, so a change to MAX_IMAGE_WIDTH, MAX_MARGIN, MAX_DPI
// or a default needs the same change in this text.
const char* ImageOptionsHelp() {
    return "  --width PX         image width, a whole number 1 to 8192 in decimal digits;\n"
           "                     without --margin images show the whole pad, a square,\n"
           "                     so the height equals the width (default: the pad at\n"
           "                     --dpi, 512 pixels)\n"
           "  --margin PX        trim the PNG and SVG to the ink with PX pixels (0 to\n"
           "                     2048) around it; with --width the ink fits inside the\n"
           "                     margins and is centred across the width. The PDF is\n"
           "                     always trimmed (default margin 8)\n"
           "  --dpi N            pixels per inch, 1 to 2304 (default 144): without\n"
           "                     --width it sets the scale (the pad's 1024 units are\n"
           "                     3.56 inches), and the PDF's page is the image's size\n"
           "                     at N pixels per inch; the pad and the margins stay\n"
           "                     within 8192 pixels\n"
           "  --pen-width PX     line width in image pixels (default 3)\n"
           "  --smooth           round the strokes' corners when drawing; the capture\n"
           "                     record, JSON and InkML keep the points as they came\n";
}

bool ReadImageOptions(const CommandOptions& options, ImageOptions& image, std::string& error) {
    // dpi and pen_width are read through optional copies, because their fields in image are plain
    // numbers while the readers take optionals.
    std::optional<int> dpi = image.dpi;
    std::optional<double> pen_width = image.pen_width;
    if (!ReadWhole(options, "width", 1, MAX_IMAGE_WIDTH, "pixels", image.width, error) ||
        !ReadWhole(options, "margin", 0, MAX_MARGIN, "pixels", image.margin, error) ||
        !ReadWhole(options, "dpi", 1, MAX_DPI, "pixels per inch", dpi, error) ||
        !NumberOption(options, "pen-width", pen_width, error)) {
        return false;
    }
    // The margin counts on both sides: with a width of 100, a margin of 50 is refused and 49
    // leaves 2 pixels for the ink.
    if (image.width && image.margin && 2 * *image.margin >= *image.width) {
        error = "--margin " + std::to_string(*image.margin) + " leaves no room for the ink in --width " +
                std::to_string(*image.width);
        return false;
    }
    // The whole pad at the dpi, plus the margins, bounds a trimmed image.
    const long widest = PAD_RANGE * static_cast<long>(*dpi) / PAD_UNITS_PER_INCH + 2L * image.margin.value_or(0);
    // At 2304 dpi the pad takes 1024 * 2304 / 288 = 8192 pixels, which just fits; a margin of 1
    // makes it 8194 and is refused. Without a margin a dpi up to MAX_DPI cannot exceed the limit,
    // so the message can rely on margin holding a value.
    if (!image.width && widest > MAX_IMAGE_WIDTH) {
        error = "--dpi " + std::to_string(*dpi) + " with --margin " + std::to_string(*image.margin) +
                " can draw an image wider than " + std::to_string(MAX_IMAGE_WIDTH) + " pixels";
        return false;
    }
    image.dpi = *dpi;
    image.pen_width = *pen_width;
    // The flag can only turn smoothing on; a default of true stays true without it.
    image.smooth = image.smooth || FlagOption(options, "smooth");
    return true;
}

}  // namespace tavro_tool
