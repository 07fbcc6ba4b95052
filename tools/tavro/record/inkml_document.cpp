/*
 * Writes a capture record as an InkML tree through tinyxml2 and reads such a document back.
 * Writing builds one context with the pad, its channels and the start time, then a trace per
 * stroke that refers to that context. Reading checks the root, walks down to the same elements,
 * insists on the channel order and then parses the text of the traces. The elements belong to
 * their XMLDocument, so the raw pointers hold only while it lives.
 */
#include "record/inkml_document.h"

#include <tinyxml2.h>

#include <sstream>

#include "record/json_text.h"

namespace tavro_record {
namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Both ids are also written as references with "#" in front: CONTEXT_ID in a trace's contextRef,
// START_ID in the T channel's respectTo. Definition and reference share the constant so that they
// cannot drift apart.
constexpr const char* CONTEXT_ID = "capture";
constexpr const char* START_ID = "captureStart";

// The pad as people name it: the link, where it was reached, its version.
std::string DeviceDescription(const DeviceIdentity& device) {
    // Parts that are not known are left out: RS232 with port /dev/ttyS0 and baud rate 9600 gives
    // "RS232 /dev/ttyS0 at 9600 baud".
    std::string text = device.link.value_or("link not known");
    if (device.usb_vid && device.usb_pid) {
        text += " VID " + *device.usb_vid + " PID " + *device.usb_pid;
    }
    if (device.serial_port) {
        text += " " + *device.serial_port;
    }
    if (device.baud_rate) {
        text += " at " + std::to_string(*device.baud_rate) + " baud";
    }
    if (!device.version_text) {
        return text;
    }
    // The version text's bytes as the record writes them, quotes left off.
    const std::string version = JsonBytes(*device.version_text);
    // JsonBytes puts a quote at each end, so the size is at least 2 and the subtraction cannot
    // wrap, even for an empty version text.
    return text + "; version text " + version.substr(1, version.size() - 2);
}

void AddChannel(XMLElement* format, const char* name, const char* type) {
    XMLElement* channel = format->InsertNewChildElement("channel");
    channel->SetAttribute("name", name);
    channel->SetAttribute("type", type);
    // The std::string makes this a comparison of characters; two const char pointers would compare
    // addresses.
    if (std::string(name) == "T") {
        channel->SetAttribute("units", "ms");
        channel->SetAttribute("respectTo", (std::string("#") + START_ID).c_str());
    } else {
        channel->SetAttribute("min", 0);
        channel->SetAttribute("max", COORDINATE_MAX);
    }
}

void AddContext(XMLElement* ink, const CaptureRecord& record) {
    XMLElement* context = ink->InsertNewChildElement("definitions")->InsertNewChildElement("context");
    context->SetAttribute("xml:id", CONTEXT_ID);
    XMLElement* source = context->InsertNewChildElement("inkSource");
    source->SetAttribute("xml:id", "pad");
    source->SetAttribute("manufacturer", "Tavro");
    source->SetAttribute("description", DeviceDescription(record.device).c_str());
    XMLElement* format = source->InsertNewChildElement("traceFormat");
    AddChannel(format, "X", "integer");
    AddChannel(format, "Y", "integer");
    AddChannel(format, "T", "decimal");
    // The origin of the T channel: without this element its respectTo would point at nothing, and
    // ReadInkml would refuse the document.
    XMLElement* start = context->InsertNewChildElement("timestamp");
    start->SetAttribute("xml:id", START_ID);
    start->SetAttribute("timeString", record.start_utc.c_str());
}

std::string TraceText(const RecordStroke& stroke) {
    std::string text;
    for (const TimedPoint& point : stroke.points) {
        // Points (10, 20) at 0 ms and (11, 22) at 5.5 ms give "10 20 0.000, 11 22 5.500";
        // ReadTrace splits at the same commas.
        text += (text.empty() ? "" : ", ") + std::to_string(point.x) + " " + std::to_string(point.y) + " " +
                JsonMs(point.t_ms);
    }
    return text;
}

// A null parent gives null again, so lookups can be nested with no check between them and the
// caller tests only the final pointers.
const XMLElement* Child(const XMLElement* parent, const char* name, std::string& error) {
    const XMLElement* child = parent ? parent->FirstChildElement(name) : nullptr;
    if (child == nullptr) {
        error = std::string("no ") + name + (parent ? std::string(" in ") + parent->Name() : std::string());
    }
    return child;
}

// The channels' names in order: this reader takes X, Y, T only.
bool PlainChannels(const XMLElement* format, std::string& error) {
    // Joined in document order, so a single comparison catches a missing, extra or swapped
    // channel; one without a name counts as "?".
    std::string names;
    for (const XMLElement* channel = format->FirstChildElement("channel"); channel != nullptr;
         channel = channel->NextSiblingElement("channel")) {
        names += channel->Attribute("name") ? channel->Attribute("name") : "?";
    }
    if (names != "XYT") {
        error = "the channels are " + names + ", not X, Y and T";
        return false;
    }
    return true;
}

bool ReadTrace(const char* text, RecordStroke& stroke, std::string& error) {
    // GetText gives null for an empty trace, which is read as a stroke without points.
    std::istringstream points(text ? text : "");
    std::string point;
    while (std::getline(points, point, ',')) {
        std::istringstream values(point);
        TimedPoint read{};
        std::string rest;
        // The second extraction has to fail: "10 20 5.5" is taken, while "10 20 5.5 1" has
        // something left over and is refused.
        if (!(values >> read.x >> read.y >> read.t_ms) || (values >> rest)) {
            error = "a trace point is not 'x y t': '" + point + "'";
            return false;
        }
        stroke.points.push_back(read);
    }
    return true;
}

}  // namespace

std::string InkmlDocument(const CaptureRecord& record) {
    XMLDocument document;
    document.InsertEndChild(document.NewDeclaration(R"(xml version="1.0" encoding="UTF-8")"));
    XMLElement* ink = document.NewElement("ink");
    document.InsertEndChild(ink);
    ink->SetAttribute("xmlns", INKML_NAMESPACE);
    XMLElement* note = ink->InsertNewChildElement("annotation");
    note->SetAttribute("type", "timeSource");
    note->SetText("T is the host's receive time of each point's report at the driver, not a pad clock");
    AddContext(ink, record);
    for (const RecordStroke& stroke : record.strokes) {
        XMLElement* trace = ink->InsertNewChildElement("trace");
        trace->SetAttribute("contextRef", (std::string("#") + CONTEXT_ID).c_str());
        trace->SetText(TraceText(stroke).c_str());
    }
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // CStr points into the printer's own buffer; the returned string copies it before the printer
    // is destroyed.
    return printer.CStr();
}

bool ReadInkml(const std::string& text, InkmlInk& ink, std::string& error) {
    XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        error = std::string("not XML: ") + document.ErrorStr();
        return false;
    }
    const XMLElement* root = document.RootElement();
    // Attribute with a second argument gives null unless the value equals it, so a missing and a
    // different namespace are both refused.
    if (std::string(root->Name()) != "ink" || !root->Attribute("xmlns", INKML_NAMESPACE)) {
        error = "the root is not InkML's ink";
        return false;
    }
    const XMLElement* context = Child(Child(root, "definitions", error), "context", error);
    const XMLElement* format = Child(Child(context, "inkSource", error), "traceFormat", error);
    const XMLElement* start = Child(context, "timestamp", error);
    if (format == nullptr || start == nullptr || !PlainChannels(format, error)) {
        return false;
    }
    // Filled apart from ink and moved there at the end, so a failed read leaves the caller's ink
    // untouched.
    InkmlInk read{start->Attribute("timeString") ? start->Attribute("timeString") : "", {}};
    for (const XMLElement* trace = root->FirstChildElement("trace"); trace != nullptr;
         trace = trace->NextSiblingElement("trace")) {
        read.strokes.emplace_back();
        if (!ReadTrace(trace->GetText(), read.strokes.back(), error)) {
            return false;
        }
    }
    ink = std::move(read);
    return true;
}

}  // namespace tavro_record
