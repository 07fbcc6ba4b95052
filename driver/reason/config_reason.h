#pragma once

// The reasons of an open that got no settings from the configuration file:
// the file's own problem, no "Interface" element, or a setting of the
// chosen link that is absent or not valid.

#include <string>

#include "config/interface_config.h"

namespace tinyxml2 {
class XMLDocument;
}

namespace tavro {

void NoteConfigProblem(const ConfigProblem& problem);
// Notes that path has no top-level "Interface" element.
void NoteNoInterface(const std::string& path);
// Notes that the setting missing_name (an attribute) of link ("USBHID",
// "RS232") in path is absent or not valid, with the value given; or that
// the link's element is absent. document has an "Interface" element.
void NoteMissingSetting(const tinyxml2::XMLDocument& document, const std::string& path, const char* link,
                        const char* missing_name);

}  // namespace tavro
