/*
 * Chooses the driver library first, then derives the configuration places from its path and the
 * system directory; without a library, places is left untouched.
 */
#include "pad/config_places_option.h"

#include "pad/driver_library.h"
#include "tavro_paths.h"

namespace tavro_tool {

bool ConfigPlacesFromOptions(const CommandOptions& options, ConfigPlaces& places, std::string& error) {
    const std::string library = ChooseDriverPath(TextOption(options, "driver", ""), error);
    if (library.empty()) {
        return false;
    }
    places = ConfigPlacesFor(library, TextOption(options, "system-config-dir", TAVRO_SYSTEM_CONFIG_DIR));
    return true;
}

}  // namespace tavro_tool
