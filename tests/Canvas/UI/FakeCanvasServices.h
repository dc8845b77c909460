#pragma once

#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/DesignAidLink.h"
#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Window.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace UITest {

// A design aid that records what the canvas and its frames tell it.
class FakeDesignAid : public UI::DesignAidLink {
public:
    UI::Frame* liveDesignFrame() const override { return live; }
    void setLiveDesignFrame(UI::Frame* frame) override { live = frame; }
    void forgetFrame(UI::Frame* frame) override {
        if (live == frame)
            live = nullptr;
        if (sampled == frame)
            sampled = nullptr;
    }
    void frameEntered(UI::Frame* frame) override { sampled = frame; }
    void show() override { ++shows; }
    bool handleKey(std::int32_t, std::uint32_t) override { return false; }

    UI::Frame* live = nullptr;
    UI::Frame* sampled = nullptr;
    int shows = 0;
};

// The parts above the window core as the tests need them: fonts and string
// caches are identity tokens that are never dereferenced, layout files are
// the paths the test says exist, and every call is recorded. The palette and
// the window animators are the core's own.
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
    std::shared_ptr<UI::StringMeasurementCache>
    makeStringMeasurementCache(UI::Canvas&, const checked_value<String>& folder) override {
        stringCacheFolders.push_back(folder);
        return token<UI::StringMeasurementCache>();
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
    bool saveLayout(const String& baseFolder, const String& relativePath, UI::Frame&, UI::Window* window,
                    const LayoutSaveOptions& options) override {
        saves.push_back(baseFolder.toStdString() + "|" + relativePath.toStdString());
        saveOptions.push_back(options);
        saveTargets.push_back(window);
        return true;
    }
    UI::Window* makePaletteEditor(UI::Frame& frame, std::shared_ptr<Util::ConfigFile>) override {
        return new UI::Window(frame, nullptr, "PaletteEditor");
    }
    std::shared_ptr<UI::DesignAidLink> makeDesignAid(UI::Frame& frame, std::shared_ptr<Util::ConfigFile>) override {
        designAidFrames.push_back(&frame);
        return std::make_shared<FakeDesignAid>();
    }

    std::vector<std::string> fontsMade;
    std::vector<checked_value<String>> stringCacheFolders;
    std::set<std::string> existingLayouts;
    std::vector<std::string> loads;
    std::vector<UI::Window*> loadTargets;
    std::vector<std::string> saves;
    std::vector<LayoutSaveOptions> saveOptions;
    std::vector<UI::Window*> saveTargets;
    std::vector<UI::Frame*> designAidFrames;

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
