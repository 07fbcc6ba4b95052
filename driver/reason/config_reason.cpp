#include "reason/config_reason.h"

#include <tinyxml2.h>

#include "reason/failure_note.h"

namespace tavro {
namespace {

ReasonCode CodeOf(ConfigFault fault) {
    switch (fault) {
        case ConfigFault::Missing:
            return ReasonCode::ConfigMissing;
        case ConfigFault::Unreadable:
            return ReasonCode::ConfigUnreadable;
        case ConfigFault::Malformed:
            return ReasonCode::ConfigMalformed;
        case ConfigFault::Encoding:
            return ReasonCode::ConfigEncoding;
    }
    return ReasonCode::SystemError;
}

// The value of attribute name on the last element named link in the
// Interface element (the reader takes the last one given), or nullptr.
const char* LastValue(const tinyxml2::XMLDocument& document, const char* link, const char* name) {
    const tinyxml2::XMLElement* interface_element = FindInterfaceElement(document);
    const char* value = nullptr;
    for (const tinyxml2::XMLElement* element = interface_element->FirstChildElement(link); element != nullptr;
         element = element->NextSiblingElement(link)) {
        const char* here = element->Attribute(name);
        value = here != nullptr ? here : value;
    }
    return value;
}

}  // namespace

void NoteConfigProblem(const ConfigProblem& problem) { NoteFailure(CodeOf(problem.fault), problem.sentence); }

void NoteNoInterface(const std::string& path) {
    NoteFailure(ReasonCode::ConfigNoInterface, path + " has no \"Interface\" element at its top level");
}

void NoteMissingSetting(const tinyxml2::XMLDocument& document, const std::string& path, const char* link,
                        const char* missing_name) {
    if (FindInterfaceElement(document)->FirstChildElement(link) == nullptr) {
        NoteFailure(ReasonCode::ConfigNoSetting, path + " has no " + link +
                                                     " element in its \"Interface\" element, which the " + link +
                                                     " link needs");
        return;
    }
    const char* value = LastValue(document, link, missing_name);
    if (value == nullptr) {
        NoteFailure(ReasonCode::ConfigNoSetting,
                    path + ": the " + link + " element has no " + missing_name + " attribute");
    } else {
        NoteFailure(ReasonCode::ConfigNoSetting,
                    path + ": the " + link + " element's " + missing_name + "=\"" + value + "\" is not a valid value");
    }
}

}  // namespace tavro
