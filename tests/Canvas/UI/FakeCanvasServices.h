#pragma once

#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Palette.h"
#include "Canvas/UI/Window.h"
#include "Canvas/UI/WindowAnimator.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace UITest {

// A palette of plain maps.
class MapPalette : public UI::Palette {
public:
    checked_value<bool> getBool(const String& name) const override { return find(bools, name); }
    checked_value<std::uint8_t> getAlpha(const String& name) const override { return find(alphas, name); }
    checked_value<std::uint32_t> getColor(const String& name) const override { return find(colors, name); }
    checked_value<int> getInt(const String& name) const override { return find(ints, name); }
    void boolNames(std::vector<String>& names) const override { appendNames(bools, names); }
    void alphaNames(std::vector<String>& names) const override { appendNames(alphas, names); }
    void colorNames(std::vector<String>& names) const override { appendNames(colors, names); }
    void intNames(std::vector<String>& names) const override { appendNames(ints, names); }
    void setBool(const String& name, bool value) override { bools[name] = value; }
    void setAlpha(const String& name, checked_value<std::uint8_t> alpha) override {
        store(alphas, name, alpha);
    }
    void setColor(const String& name, std::uint32_t color) override { colors[name] = color; }
    void setInt(const String& name, checked_value<int> value) override { store(ints, name, value); }

    std::map<String, bool> bools;
    std::map<String, std::uint8_t> alphas;
    std::map<String, std::uint32_t> colors;
    std::map<String, int> ints;

private:
    template <typename T>
    static checked_value<T> find(const std::map<String, T>& map, const String& name) {
        const auto it = map.find(name);
        return it == map.end() ? checked_value<T>() : checked_value<T>(it->second);
    }
    template <typename T>
    static void appendNames(const std::map<String, T>& map, std::vector<String>& names) {
        for (const auto& [name, value] : map)
            names.push_back(name);
    }
    template <typename T>
    static void store(std::map<String, T>& map, const String& name, checked_value<T> value) {
        if (value.valid)
            map[name] = value.value;
        else
            map.erase(name);
    }
};

class RecordingAnimator : public UI::WindowAnimator {
public:
    explicit RecordingAnimator(std::vector<std::string>& log)
        : m_log(log) {}
    void tick() override { m_log.push_back("animator tick"); }
    void stopAnimations(UI::Window& window) override {
        m_log.push_back("stop " + window.getName().toStdString());
    }

private:
    std::vector<std::string>& m_log;
};

// The parts above the window core as the tests need them: fonts and string
// caches are identity tokens that are never dereferenced, layout files are
// the paths the test says exist, and every call is recorded.
class FakeCanvasServices : public UI::CanvasServices {
public:
    std::shared_ptr<UI::Font> makeFont(UI::Canvas&, const UI::FontSpec& spec) override {
        fontsMade.push_back(spec.face.toStdString() + "/" + spec.fallbackFace.toStdString());
        return token<UI::Font>();
    }
    std::shared_ptr<UI::Font> makeFont(UI::Canvas&, const String& face, float pointSize) override {
        fontsMade.push_back(face.toStdString() + " " + std::to_string(int(pointSize)));
        return token<UI::Font>();
    }
    std::unique_ptr<UI::Palette> makePalette() override { return std::make_unique<MapPalette>(); }
    std::shared_ptr<UI::StringWidthCache> makeStringWidthCache(UI::Canvas&,
                                                               const checked_value<String>& folder) override {
        stringCacheFolders.push_back(folder);
        return token<UI::StringWidthCache>();
    }
    std::unique_ptr<UI::WindowAnimator> makeWindowAnimator(UI::Frame&) override {
        return std::make_unique<RecordingAnimator>(animatorLog);
    }
    bool loadLayout(const String& baseFolder, const String& relativePath, UI::Frame&,
                    UI::Window* target) override {
        const std::string where =
            (baseFolder.isNull() ? std::string("<archive>") : baseFolder.toStdString()) + "|" +
            relativePath.toStdString();
        loads.push_back(where);
        loadTargets.push_back(target);
        return existingLayouts.count(where) != 0;
    }
    bool saveLayout(const String& filePath, UI::Frame&, UI::Window* window,
                    const LayoutSaveOptions& options) override {
        saves.push_back(filePath.toStdString());
        saveOptions.push_back(options);
        saveTargets.push_back(window);
        return true;
    }
    UI::Window* makePaletteEditor(UI::Frame& frame, std::shared_ptr<Util::ConfigFile>) override {
        return new UI::Window(frame, nullptr, "PaletteEditor");
    }

    std::vector<std::string> fontsMade;
    std::vector<checked_value<String>> stringCacheFolders;
    std::vector<std::string> animatorLog;
    std::set<std::string> existingLayouts;
    std::vector<std::string> loads;
    std::vector<UI::Window*> loadTargets;
    std::vector<std::string> saves;
    std::vector<LayoutSaveOptions> saveOptions;
    std::vector<UI::Window*> saveTargets;

private:
    template <typename T>
    std::shared_ptr<T> token() {
        auto holder = std::make_shared<int>(++m_tokens);
        // Only the identity counts: the core never looks inside.
        return std::shared_ptr<T>(holder, reinterpret_cast<T*>(holder.get()));
    }
    int m_tokens = 0;
};

} // namespace UITest
