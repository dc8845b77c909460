#include "Canvas/UI/Design/PixelZoom.h"

#include "params/BoolParamConfigFile.h"
#include "params/BoolParamMemory.h"
#include "params/FloatParamConfigFile.h"

#include "kvbase/util/ConfigFile.h"

#include <utility>

namespace UI {

namespace {

constexpr value_range<float> kGridSizeRange{4.0f, 32.0f};

} // namespace

PixelZoom::PixelZoom(Frame& frame, std::shared_ptr<Util::ConfigFile> settings)
    : Window(frame, nullptr, "PixelZoom")
    , m_settings(std::move(settings)) {
    using Controller::BoolParamConfigFile;
    using Controller::FloatParamConfigFile;
    Util::ConfigFile* store = m_settings.get();
    m_zoom = std::make_unique<FloatParamConfigFile>(8.0f, value_range<float>{4.0f, 32.0f}, store,
                                                    "PixelZoomFactor", Controller::WriteOnChange);
    for (unsigned int grid = 0; grid < designGridCount(); ++grid) {
        for (unsigned int dimension = 0; dimension < 2; ++dimension) {
            m_gridSizes[grid][dimension] = std::make_shared<FloatParamConfigFile>(
                10.0f, kGridSizeRange, store,
                String("PixelZoomRulerSize %1-%2").args({String::number(grid), String::number(dimension)}),
                Controller::WriteOnChange);
        }
        m_gridLinks[grid] = std::make_shared<BoolParamConfigFile>(
            true, store, String("LinkDesignGridDimensions %1").args({String::number(grid)}),
            Controller::WriteOnChange);
        m_gridShown[grid] = std::make_shared<BoolParamConfigFile>(
            true, store, String("PixelZoomShowDesignGrid %1").args({String::number(grid)}),
            Controller::WriteOnChange);
    }
    m_opacity = std::make_unique<FloatParamConfigFile>(255.0f, value_range<float>{0.0f, 255.0f}, store,
                                                       "DesignGridOpacity", Controller::WriteOnChange);
    m_pixelGrid = std::make_unique<BoolParamConfigFile>(false, store, "PixelZoomShowGrid", Controller::WriteOnChange);
    m_gridsOnWindow =
        std::make_unique<BoolParamConfigFile>(false, store, "ShowDesignGridsOnWindow", Controller::WriteOnChange);
    m_freeze = std::make_unique<Controller::BoolParamMemory>(false);
    m_freeze->valueChanged->connectM([this](const bool& frozen) { onFreezeChanged(frozen); }, *this);
}

PixelZoom::~PixelZoom() = default;

void PixelZoom::setSourceFrame(Frame* frame) {
    if (isFrozen()) {
        m_pendingSourceFrame = frame;
        return;
    }
    m_sourceFrame = frame;
    m_pendingSourceFrame = nullptr;
}

void PixelZoom::forgetFrame(Frame* frame) {
    if (m_sourceFrame == frame)
        m_sourceFrame = nullptr;
    if (m_pendingSourceFrame == frame)
        m_pendingSourceFrame = nullptr;
}

void PixelZoom::toggleFreeze() {
    m_freeze->setValue(!m_freeze->getValue());
}

bool PixelZoom::isFrozen() const {
    return m_freeze->getValue();
}

void PixelZoom::onFreezeChanged(bool frozen) {
    if (!frozen && m_pendingSourceFrame)
        setSourceFrame(m_pendingSourceFrame);
}

Controller::BoolParam* PixelZoom::designGridShownParam(unsigned int grid) const {
    return grid < designGridCount() ? m_gridShown[grid].get() : nullptr;
}

Controller::FloatParam* PixelZoom::designGridSizeParam(unsigned int grid, unsigned int dimension) const {
    return grid < designGridCount() && dimension < 2 ? m_gridSizes[grid][dimension].get() : nullptr;
}

Controller::FloatParam& PixelZoom::designGridOpacityParam() const {
    return *m_opacity;
}

Controller::BoolParam& PixelZoom::designGridsOnWindowParam() const {
    return *m_gridsOnWindow;
}

Controller::FloatParam& PixelZoom::zoomParam() const {
    return *m_zoom;
}

} // namespace UI
