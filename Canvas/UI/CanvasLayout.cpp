#include "Canvas/UI/CanvasLayout.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Window.h"
#include "Canvas/UI/WindowFactory.h"

#include "params/OrderedPropertyValue.h"
#include "params/PropertySerialization.h"
#include "params/UI/CoordinateRange.h"

#include "kvbase/util/File.h"
#include "kvbase/util/ResourceArchive.h"
#include "kvbase/util/ScopeExit.h"

#include "platform/ReplaceFile.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace UI {

namespace {

const char* const kChild = "Child";
const char* const kNewChild = "NewChild";
const char* const kProperty = "Property";

// Layout files are a few kilobytes; a bigger file is not one (or is a
// device that never ends).
constexpr std::int64_t kMaxFileSize = 16 * 1024 * 1024;

// An attribute whose value is empty counts as absent.
checked_value<String> attributeValue(const char* value) {
    if (!value || !*value)
        return {};
    return String(value);
}

checked_value<String> attributeOf(const TiXmlElement& element, const char* name) {
    return attributeValue(element.Attribute(name));
}

// The values of the element's "Metric%1" attributes by number, from one pass
// over its attributes: a look-up by name scans them all, once per metric. The
// numbers are those "%1" writes: decimal, without sign or leading zero. The
// metrics are read from 0 up to the first gap, so a number at or above the
// count of such attributes is never reached and is not kept.
std::vector<const char*> metricValues(const TiXmlElement& element) {
    constexpr std::string_view prefix = "Metric";
    std::vector<std::pair<std::uint64_t, const char*>> numbered;
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute;
         attribute = attribute->Next()) {
        const std::string_view name = attribute->Name();
        if (!name.starts_with(prefix))
            continue;
        const std::string_view digits = name.substr(prefix.size());
        if (digits.empty() || digits.size() > 10 || (digits[0] == '0' && digits.size() > 1) ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::uint64_t number = 0;
        for (const char digit : digits)
            number = number * 10 + std::uint64_t(digit - '0');
        numbered.emplace_back(number, attribute->Value());
    }
    std::vector<const char*> values(numbered.size(), nullptr);
    for (const auto& [number, value] : numbered) {
        // The first of two equal names wins, as a look-up by name finds it.
        if (number < values.size() && !values[number])
            values[number] = value;
    }
    return values;
}

bool hasAttribute(const TiXmlElement& element, const char* name) {
    return attributeOf(element, name).valid;
}

// A decimal integer with an optional sign and blanks around it; blanks
// alone are no number.
checked_value<int> integerOf(const String& text) {
    if (text.trimmed().isEmpty())
        return {};
    return text.toInt(10);
}

// Geometry from a file is pulled into the coordinate range as it is read:
// positions, sizes and metrics here, and the values of the number and
// geometry property types.
constexpr Util::PropertySerialization::Numbers kNumbers =
    Util::PropertySerialization::Numbers::InCoordinateRange;

bool isElement(const TiXmlElement& element, const char* tag) {
    return element.ValueStr() == tag;
}

// Whether no element of the text lies deeper than the limit. TinyXML
// parses nested elements by recursion, so a document nested thousands deep
// would overflow the stack before the parser could refuse it. This scan
// counts no less deep than the parser: comments, CDATA, declarations and
// quoted attribute values are passed over, and an unterminated construct is
// left for the parser to report.
bool nestingWithin(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t i = 0;
    const auto skipPast = [&](std::size_t from, std::string_view end) {
        const std::size_t at = text.find(end, from);
        return at == std::string_view::npos ? text.size() : at + end.size();
    };
    while ((i = text.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
            i = skipPast(i + 2, ">");
        } else if (rest.starts_with("</")) {
            if (depth > 0)
                --depth;
            i = skipPast(i + 2, ">");
        } else {
            std::size_t j = i + 1;
            char quote = 0;
            for (; j < text.size(); ++j) {
                const char c = text[j];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (j >= text.size())
                return true;
            if (text[j - 1] != '/' && ++depth > limit)
                return false;
            i = j + 1;
        }
    }
    return true;
}

// The text as UTF-8 XML; false for a parse error or a document nested too
// deep to parse safely.
bool parseLayout(const std::string& text, TiXmlDocument& document) {
    if (!nestingWithin(text, CanvasLayout::maxElementDepth))
        return false;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return !document.Error();
}

bool boolProperty(const Window& window, const char* name) {
    return window.getProperty<bool>(name).valueOr(false);
}

// Windows may come and go while a layout is applied or written (their own
// code runs when they change): the loops walk a copy of each list.
std::vector<Window*> childrenOf(Window* window, Frame& frame) {
    return window ? window->childList() : frame.topLevelWindows();
}

} // namespace

// What the layouts of one load share, also across the objects that apply
// files from disk: the layout files being read (for cycles), and the
// messages.
struct CanvasLayout::Session {
    std::vector<String> reading;
    std::vector<String> messages;
};

CanvasLayout::CanvasLayout(const String& rootFolder)
    : CanvasLayout(rootFolder, std::make_shared<Session>()) {}

CanvasLayout::CanvasLayout(const String& rootFolder, std::shared_ptr<Session> session)
    : m_root(rootFolder)
    , m_session(std::move(session)) {}

CanvasLayout::~CanvasLayout() = default;

const std::vector<String>& CanvasLayout::messages() const {
    return m_session->messages;
}

String CanvasLayout::documentType() {
    return String("%1-%2").arg("KvCanvasLayout").arg(1);
}

String CanvasLayout::layoutPath(const String& layoutFolder, const String& key) {
    return String("%3/%4").args({layoutFolder, key + ".layout"});
}

bool CanvasLayout::isPlainKey(const String& key) {
    // A key must not lead out of the layout folder or name anything but a
    // file below it.
    const std::string text = key.toStdString();
    if (text.empty() || text.front() == '/')
        return false;
    if (text.find('\\') != std::string::npos || text.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('/', start);
        const std::string part =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

void CanvasLayout::note(const String& message) {
    m_session->messages.push_back(message);
}

String CanvasLayout::inRoot(const String& path) const {
    // Joined as text: the layout path never replaces the folder.
    return m_root.endsWith("/") ? m_root + path : m_root + "/" + path;
}

// Reading.

bool CanvasLayout::load(const String& layoutPath, Frame& frame, Window* target) {
    if (!readFromResources(layoutPath, frame, target))
        return false;
    if (target)
        target->layoutLoaded();
    return true;
}

bool CanvasLayout::readFromResources(const String& layoutPath, Frame& frame, Window* target) {
    std::vector<String>& reading = m_session->reading;
    reading.push_back(layoutPath);
    Util::ScopeExit done([&reading] { reading.pop_back(); });

    // A path that would climb out of the root folder (or the archive) is
    // read from neither.
    if (!Util::ResourceArchive::isResourceName(layoutPath)) {
        note(String("Layout path %1 is not a relative name below the resources").arg(layoutPath));
        return false;
    }
    if (!m_root.isEmpty() && readDiskFile(inRoot(layoutPath), frame, target))
        return true;

    const String failure = String("Can't load media layout [%1]. This is case-sensitive.").arg(layoutPath);
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    if (!Util::ResourceArchive::instance().get(layoutPath, data, size) || size == 0) {
        note(failure);
        return false;
    }
    TiXmlDocument document;
    if (!parseLayout(std::string(reinterpret_cast<const char*>(data), size), document)) {
        note(failure);
        return false;
    }
    return apply(document, frame, target);
}

bool CanvasLayout::readDiskFile(const String& filePath, Frame& frame, Window* target) {
    Util::File file(filePath);
    if (!file.exists()) {
        note(String("File %1 does not exist").arg(filePath));
        return false;
    }
    // Sized by the path before opening: a FIFO (size 0) is never opened, so
    // it cannot hold the user-interface thread.
    const checked_value<std::int64_t> size = file.size();
    if (!size.valid || size.value <= 0 || size.value > kMaxFileSize)
        return false;
    if (!file.open(Util::File::Read).ok())
        return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.value));
    if (!file.read(bytes).ok())
        return false;
    TiXmlDocument document;
    if (!parseLayout(std::string(bytes.begin(), bytes.end()), document))
        return false;
    // Keys named in a file from disk are looked up in the archive only.
    CanvasLayout fromDisk(String(), m_session);
    return fromDisk.apply(document, frame, target);
}

bool CanvasLayout::apply(const TiXmlDocument& document, Frame& frame, Window* target) {
    const TiXmlElement* root = document.RootElement();
    if (!root)
        return false;
    if (root->ValueStr() != documentType().toStdString()) {
        note(String("Invalid document type: %1").arg(String(root->ValueStr())));
        return false;
    }
    if (target) {
        readMetrics(*root, *target);
        if (hasAttribute(*root, "X") || hasAttribute(*root, "Width"))
            applyGeometry(*root, *target);
        const checked_value<String> key = attributeOf(*root, "Layout");
        if (key.valid)
            applyLayoutKey(key.value, frame, *target);
    }
    for (const TiXmlElement* element = root->FirstChildElement(); element;
         element = element->NextSiblingElement()) {
        if (isElement(*element, kChild) || isElement(*element, kNewChild)) {
            readChild(*element, frame, target);
        } else if (isElement(*element, kProperty)) {
            if (!target)
                continue;
            // At the root each property is announced as it is met.
            const checked_value<String> name = attributeOf(*element, "Name");
            const checked_value<String> type = attributeOf(*element, "Type");
            const char* value = element->Attribute("Value");
            const Util::PropertySlotRef slot = frame.canvas().propertySerialization().deserializeProperty(
                *target, name.valueOr(String("")), type.valueOr(String("")), String(value ? value : ""),
                kNumbers);
            if (slot.isValid())
                Util::OrderedPropertyValue(slot).guard.release();
            else
                note(String("Unhandled property type \"%1\"").arg(type.valueOr(String(""))));
        } else {
            note(String("Unknown element \"%1\"").arg(String(element->ValueStr())));
        }
    }
    return true;
}

void CanvasLayout::readChild(const TiXmlElement& element, Frame& frame, Window* enclosing) {
    checked_value<String> name = attributeOf(element, "Name");
    if (!name.valid) {
        const TiXmlNode* first = element.FirstChild();
        if (!first || !first->ToText())
            return;
        name = String(first->ValueStr());
    }

    const bool placed = hasAttribute(element, "X") || hasAttribute(element, "Width");
    const checked_value<String> key = attributeOf(element, "Layout");
    if (placed && key.valid && !isPlainKey(key.value)) {
        note(String("Layout key %1 of child %2 is not a relative name below the layout folder")
                 .args({key.value, name.value}));
        return;
    }

    Window* window = nullptr;
    if (isElement(element, kChild)) {
        window = enclosing ? enclosing->childNamed(name.value) : frame.findTopLevelWindow(name.value);
        if (!window) {
            note(String("Child %1 not found").args({name.value}));
            return;
        }
    } else {
        const checked_value<String> type = attributeOf(element, "Type");
        if (!type.valid)
            return;
        window = frame.canvas().windowFactory().create(type.value, frame, enclosing, name.value);
        if (!window) {
            note(String("Could not create child %1 of type %2").args({name.value, type.value}));
            return;
        }
        // The factory marked it created dynamically, LayoutCreated.
    }

    const checked_value<String> hidden = attributeOf(element, "Hidden");
    const bool hide = hidden.valid && hidden.value == "true";
    if (hide) {
        window->hide();
        window->setHiddenInLayout(true);
    } else if (!hidden.valid && window->isHiddenInLayout()) {
        window->show();
        window->setHiddenInLayout(false);
    }

    if (placed) {
        applyGeometry(element, *window);
        if (hide)
            window->hide();
        if (key.valid)
            applyLayoutKey(key.value, frame, *window);
        readMetrics(element, *window);
    }

    // The children first, then this window's own properties, announced in
    // the order the window declared them.
    std::vector<const TiXmlElement*> properties;
    for (const TiXmlElement* child = element.FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        if (isElement(*child, kChild) || isElement(*child, kNewChild))
            readChild(*child, frame, window);
        else if (isElement(*child, kProperty))
            properties.push_back(child);
    }
    const Util::PropertySerialization& serialization = frame.canvas().propertySerialization();
    std::vector<Util::OrderedPropertyValue> pending;
    for (const TiXmlElement* property : properties) {
        const checked_value<String> propertyName = attributeOf(*property, "Name");
        const checked_value<String> type = attributeOf(*property, "Type");
        if (!propertyName.valid || !type.valid)
            continue;
        const char* value = property->Attribute("Value");
        const Util::PropertySlotRef slot = serialization.deserializeProperty(
            *window, propertyName.value, type.value, String(value ? value : ""), kNumbers);
        if (slot.isValid())
            pending.emplace_back(slot);
        else
            note(String("Unhandled property type \"%1\"").arg(type.value));
    }
    std::stable_sort(pending.begin(), pending.end());
    for (Util::OrderedPropertyValue& value : pending)
        value.guard.release();
    window->layoutLoaded();
}

void CanvasLayout::applyLayoutKey(const String& key, Frame& frame, Window& window) {
    if (!isPlainKey(key)) {
        note(String("Layout key %1 is not a relative name below the layout folder").arg(key));
        return;
    }
    const String path = layoutPath(frame.canvas().layoutFolder(), key);
    const std::vector<String>& reading = m_session->reading;
    // The outermost file is on the list too, so more than maxNesting below
    // it is too deep.
    if (std::find(reading.begin(), reading.end(), path) != reading.end() || reading.size() > maxNesting)
        note(String("Layout %1 includes itself").arg(key));
    else
        (void)readFromResources(path, frame, &window);
    window.setLayoutOrigin(Window::OwnLayoutFile);
    window.setLayoutName(key);
}

void CanvasLayout::applyGeometry(const TiXmlElement& element, Window& window) {
    int values[] = {window.rect().left, window.rect().top, window.width(), window.height()};
    const char* const names[] = {"X", "Y", "Width", "Height"};
    for (std::size_t i = 0; i < 4; ++i) {
        const checked_value<String> text = attributeOf(element, names[i]);
        if (!text.valid)
            continue;
        const int value = integerOf(text.value).valueOr(0);
        values[i] = i < 2 ? clampCoordinate(value) : clampExtent(value);
    }
    window.setGeometry(values[0], values[1], values[2], values[3]);
    window.setLayoutSize(Rect(0, window.width() - 1, 0, window.height() - 1));
}

void CanvasLayout::readMetrics(const TiXmlElement& element, Window& window) {
    const std::vector<const char*> metrics = metricValues(element);
    for (std::uint32_t n = 0;; ++n) {
        const checked_value<String> text =
            n < metrics.size() ? attributeValue(metrics[n]) : checked_value<String>();
        if (!text.valid)
            return;
        const checked_value<int> value = integerOf(text.value);
        if (!value.valid)
            return;
        // Widgets size and place their parts by their metrics.
        window.setMetric(n, clampCoordinate(value.value), true);
    }
}

// Writing.

bool CanvasLayout::save(const String& layoutPath, Frame& frame, Window* source, const SaveFlags& flags) {
    // Never relative to wherever the process happens to run.
    if (m_root.isEmpty())
        return false;

    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", "yes"));
    auto* root = new TiXmlElement(documentType().toStdString());
    document.LinkEndChild(root);

    if (source && source->layoutOrigin() != Window::OwnLayoutFile) {
        if (flags.x)
            root->SetAttribute("X", source->rect().left);
        if (flags.y)
            root->SetAttribute("Y", source->rect().top);
        if (flags.width)
            root->SetAttribute("Width", source->width());
        if (flags.height)
            root->SetAttribute("Height", source->height());
        if (flags.properties)
            writeProperties(*root, *source, frame);
    }
    for (Window* window : childrenOf(source, frame)) {
        if (!window->isDialog())
            writeWindow(*root, *window, frame, true);
    }

    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\r\n");
    document.Accept(&printer);
    const String filePath = inRoot(layoutPath);
    if (!Platform::replaceFile(filePath.toStdString(), printer.Str(), Platform::FileMode::AsChosen)) {
        note(String("Can't save XML file %1").arg(filePath));
        return false;
    }
    return true;
}

void CanvasLayout::writeWindow(TiXmlElement& parent, Window& window, Frame& frame, bool topLevel) {
    const std::int32_t mode = window.layoutOrigin();
    auto* element = new TiXmlElement(window.createdDynamically() ? kNewChild : kChild);
    parent.LinkEndChild(element);
    if (topLevel || mode == Window::LayoutCreated || mode == Window::OwnLayoutFile ||
        window.createdDynamically()) {
        if (!writeFullElement(*element, window, frame))
            return;
    } else {
        element->SetAttribute("Name", window.getName().toStdString());
    }

    const String key = window.getLayoutName();
    if (!key.isEmpty()) {
        // The subtree goes to the window's own file; this one only names it.
        // A key that is not a plain name writes no file.
        if (isPlainKey(key)) {
            CanvasLayout own(m_root, m_session);
            (void)own.save(layoutPath(frame.canvas().layoutFolder(), key), frame, &window, SaveFlags());
        }
        element->SetAttribute("Layout", key.toStdString());
    } else if (mode != Window::OwnLayoutFile && mode != Window::InternalPart) {
        for (Window* child : childrenOf(&window, frame)) {
            if (!child->isDialog())
                writeWindow(*element, *child, frame, false);
        }
    }

    if (!element->Attribute("X") && !element->Attribute("Width") && !isElement(*element, kNewChild) &&
        !element->FirstChildElement())
        parent.RemoveChild(element);
}

bool CanvasLayout::writeFullElement(TiXmlElement& element, Window& window, Frame& frame) {
    element.SetAttribute("Name", window.getName().toStdString());
    if (window.createdDynamically()) {
        const checked_value<String> type = frame.canvas().windowFactory().typeName(&window);
        if (!type.valid) {
            note(String("Child %1 did not have its type registered with the WindowFactory")
                     .args({window.getName()}));
            return false;
        }
        element.SetAttribute("Type", type.value.toStdString());
    }
    if (window.layoutOrigin() != Window::InternalPart) {
        if (boolProperty(window, "SaveXPosition"))
            element.SetAttribute("X", window.rect().left);
        if (boolProperty(window, "SaveYPosition"))
            element.SetAttribute("Y", window.rect().top);
        if (boolProperty(window, "SaveWidth"))
            element.SetAttribute("Width", window.width());
        if (boolProperty(window, "SaveHeight"))
            element.SetAttribute("Height", window.height());
    }
    if (window.isHiddenInLayout())
        element.SetAttribute("Hidden", "true");
    if (boolProperty(window, "SaveProperties"))
        writeProperties(element, window, frame);
    return true;
}

void CanvasLayout::writeProperties(TiXmlElement& element, Window& window, Frame& frame) {
    std::vector<Util::PropertySerialization::SerializedProperty> properties =
        frame.canvas().propertySerialization().serializeProperties(window);
    std::stable_sort(properties.begin(), properties.end(),
                     [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& property : properties) {
        if (property.name.isEmpty() || property.typeName.isEmpty())
            continue;
        auto* child = new TiXmlElement(kProperty);
        child->SetAttribute("Name", property.name.toStdString());
        child->SetAttribute("Type", property.typeName.toStdString());
        child->SetAttribute("Value", property.text.toStdString());
        element.LinkEndChild(child);
    }
}

} // namespace UI
