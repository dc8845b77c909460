/*
 * Lets the user choose a colour through a gradient strip and field, channel sliders, text edits or
 * a swatch list, and keeps these in step. The colour of record is the four float parameters in
 * m_channels; m_hsv holds the same colour as hue, saturation and value fractions. m_mode selects
 * the component on the strip, and the field shows the other two. Gradient moves write m_hsv and
 * derive the channels from it, while edits, swatches and sliders go through the channels and
 * derive m_hsv. syncControls() then refreshes the texts, slider colours and swatch.
 */
#include "Canvas/UI/Widgets/colorpicker/ColorPicker.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Widgets/buttons/ButtonGroup.h"
#include "Canvas/UI/Widgets/buttons/RadioButton.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/colorpicker/ColorPickerGradient1D.h"
#include "Canvas/UI/Widgets/colorpicker/ColorPickerGradient2D.h"
#include "Canvas/UI/Widgets/colorpicker/RGBASlider.h"
#include "Canvas/UI/Widgets/colorpicker/RGBASliderGroup.h"
#include "Canvas/UI/Widgets/display/Box.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/ComboBox.h"
#include "Canvas/UI/Widgets/lists/ComboBoxPopup.h"
#include "Canvas/UI/Widgets/values/Edit.h"

#include "params/FloatParamMemory.h"
#include "params/UI/ColorString.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

// The squares lie in rows of ten, so 100 of them at 6 pixels cover 60 by 60, the size
// layoutChildren() gives the swatch box at the same place. Change these numbers together.
constexpr int kCheckerCount = 100;
constexpr int kCheckerSize = 6;
// The index is the component number used throughout: for m_mode, m_hsv, the radio buttons and
// their ids in the group.
const char* const kComponentNames[3] = {"Hue", "Saturation", "Value"};

// Rounds halves away from zero, so 127.5 gives 128. The step through a signed 64-bit integer keeps
// negative input defined, as converting a negative float straight to unsigned is not. The mask
// wraps instead of clamping: 256 would give 0, so callers rely on the parameters' range of 0 to
// 255.
std::uint32_t channelByte(float value) {
    const float rounded = std::trunc(value >= 0.0f ? value + 0.5f : value - 0.5f);
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(rounded)) & 0xFFu;
}

} // namespace

// Takes the hue as a fraction of a full turn, and saturation and value from 0 to 1; returns
// unrounded channels from 0 to 255. For h = 0.25, s = 1, v = 1: scaled is 1.5, the sector 1, f =
// 0.5, so p = 0 and q = 0.5, and the result is {127.5, 255, 0}.
std::array<double, 3> ColorPicker::hsvToRgb(double h, double s, double v) {
    const double scaled = 6.0 * h;
    const double sector = std::floor(scaled);
    const double f = scaled - sector;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - f * s);
    const double t = v * (1.0 - (1.0 - f) * s);
    // Hues outside one turn wrap round: h = 1 gives sector 6, which becomes 0, the same red as h =
    // 0. fmod keeps the sign of its first argument, so a negative sector needs the correction
    // below: -1 becomes 5.
    int i = static_cast<int>(std::fmod(sector, 6.0));
    if (i < 0)
        i += 6;
    std::array<double, 3> rgb{};
    switch (i) {
    case 0:
        rgb = {v, t, p};
        break;
    case 1:
        rgb = {q, v, p};
        break;
    case 2:
        rgb = {p, v, t};
        break;
    case 3:
        rgb = {p, q, v};
        break;
    case 4:
        rgb = {t, p, v};
        break;
    default:
        rgb = {v, p, q};
        break;
    }
    for (double& channel : rgb)
        channel = std::clamp(channel * 255.0, 0.0, 255.0);
    return rgb;
}

// Takes channels from 0 to 255 and returns fractions. The largest channel picks the third of the
// hue circle, and the difference of the other two gives the place within it. For (255, 0, 255),
// red is tested first: (0 - 1) / 1 + 6 = 5, so the hue is 5/6.
std::array<double, 3> ColorPicker::rgbToHsv(double r, double g, double b) {
    r /= 255.0;
    g /= 255.0;
    b /= 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    // Black has a maximum of 0, so its saturation is set to 0 instead of dividing by zero.
    const double s = max == 0.0 ? 0.0 : (max - min) / max;
    double h = 0.0;
    // Greys have no hue: it stays 0, and the divisions by d are skipped.
    if (max != min) {
        const double d = max - min;
        if (max == r)
            h = ((g - b) / d + (g < b ? 6.0 : 0.0)) / 6.0;
        else if (max == g)
            h = ((b - r) / d + 2.0) / 6.0;
        else
            h = ((r - g) / d + 4.0) / 6.0;
    }
    return {h, s, max};
}

ColorPicker::ColorPicker(Frame& frame, Window* parent, const String& name,
                         std::vector<std::uint32_t> swatches)
    : Window(frame, parent, name)
    , m_swatches(std::move(swatches)) {
    buildChildren();
}

// Members, m_channels among them, are destroyed only after this body, and the Window base after
// them.
ColorPicker::~ColorPicker() {
    // The rows are bound to the channel parameters: they go first.
    for (RGBASliderGroup* group : m_sliderGroups)
        delete group;
    m_sliderGroups.clear();
}

Canvas::ColorPickerDialog ColorPicker::openDialog(Canvas& canvas,
                                                  const std::vector<std::uint32_t>& swatches) {
    Canvas::ColorPickerDialog dialog;
    dialog.host = Native::PlatformSupport::current().createHostWindow(canvas, "ColorPicker Host Window", 0,
                                                                      canvas.configFile());
    // The frame is the host window's own: it goes with the host window.
    Frame* frame = dialog.host ? dialog.host->frame() : nullptr;
    // Without a host window or its frame, the caller gets a default-constructed dialog and no
    // picker is created.
    if (!frame)
        return {};
    Native::HostWindow* host = dialog.host.get();
    auto* picker = new ColorPicker(*frame, nullptr, "ColorPicker", swatches);
    dialog.picker = picker;
    frame->setModalOverlay(picker);
    frame->setPaintingEnabled(true);
    frame->setDesignExcluded(true);
    // Both outcomes only hide the host, so the window and its picker live on; result and signal
    // tell them apart. The connections are tied to the picker's lifetime.
    picker->accepted.connect([host] { host->hide(); }, picker->trackableInternals());
    picker->rejected.connect([host] { host->hide(); }, picker->trackableInternals());

    // The saved geometry name, title and close handling exist only on the native host type;
    // another kind of host simply goes without them.
    auto* native = dynamic_cast<Native::NativeHostWindow*>(host);
    if (native)
        native->setGeometryName("Color Picker");
    const Native::WindowHandle owner = canvas.mainFrame() ? canvas.mainFrame()->nativeWindow() : 0;
    // A captioned, resizable tool window; client and outer rectangles are
    // one on this platform.
    const Native::WindowStyleFlags style{0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0};
    // With inclusive edges, the starting rectangle is 400 wide (100 to 499) and 300 high (100 to
    // 399).
    host->createWithSavedGeometry(owner, 0, "Choose Color", Rect(100, 499, 100, 399), false, false, style,
                                  false, true);
    if (native) {
        native->closeRequested.connect(
            [native] {
                // A close request is turned into a hide, so host and picker are kept. This path
                // emits neither accepted nor rejected and leaves m_result alone.
                native->vetoClose();
                native->hide();
            },
            picker->trackableInternals());
        native->setTitle("Choose Color", false);
    }
    host->setMinimumClientSize(300, 300);
    return dialog;
}

void ColorPicker::installDialogBuilder() {
    Canvas::setColorPickerDialogBuilder(&ColorPicker::openDialog);
}

// The order counts. The strip and field come first because onChannelChanged() uses them unchecked;
// the combo boxes and rows must exist before applyControlMode(), and the edits, swatch box and
// radio buttons before syncControls().
void ColorPicker::buildChildren() {
    m_strip = new ColorPickerGradient1D(frame(), this, "ColorPicker Gradient 1D");
    m_field = new ColorPickerGradient2D(frame(), this, "ColorPicker Gradient 2D");

    for (int i = 0; i < 4; ++i) {
        // Channels 0 to 3 are red, green, blue and alpha. Only alpha starts at 255, so the picker
        // opens on opaque black, 0xFF000000.
        auto param = std::make_shared<Controller::FloatParamMemory>(
            i == 3 ? 255.0f : 0.0f, value_range<float>{0.0f, 255.0f}, String(""));
        param->valueChanged->connect([this](const float&) { onChannelChanged(); }, trackableInternals());
        // The row gets a plain pointer; the owning reference goes into m_channels.
        m_sliderGroups.push_back(
            new RGBASliderGroup(frame(), this, String("RGBASliderGroup %1").arg(i), i, param.get()));
        m_channels.push_back(std::move(param));
    }

    for (int i = 0; i < kCheckerCount; ++i) {
        auto* checker = new Box(frame(), this, String("Checker %1").arg(i), false, InternalPart);
        // Adding the row number shifts each row by one square, which makes a chequered pattern:
        // square 0 is dark, 1 light, and 10, the first of the second row, is light since 10 + 1 is
        // odd.
        checker->setColor((i + i / 10) % 2 == 1 ? 0xFF969696u : 0xFF646464u);
        m_checkers.push_back(checker);
    }
    m_swatchBox = new Box(frame(), this, "ColorPicker Box", false, InternalPart);

    m_colorEdit = new Edit(frame(), this, "Color Edit", String(""));
    m_colorEdit->edited.connect([this] { onEditCommitted(); }, trackableInternals());
    m_alphaEdit = new Edit(frame(), this, "Alpha Edit", String(""));
    m_alphaEdit->edited.connect([this] { onEditCommitted(); }, trackableInternals());
    m_alphaLabel = new Text(frame(), this, "Alpha Label", "Alpha:", {}, InternalPart);

    m_accept = new SimplePushButton(frame(), this, "Accept Button", "Accept", String(""));
    m_accept->setGeometry(325, 250, 70, 20);
    m_accept->clicked.connect([this] { onAccept(); }, trackableInternals());
    m_cancel = new SimplePushButton(frame(), this, "Reject Button", "Cancel", String(""));
    m_cancel->setGeometry(325, 275, 70, 20);
    m_cancel->clicked.connect([this] { onReject(); }, trackableInternals());

    m_hsvGroup = new ButtonGroup(&frame(), this, "HSV ButtonGroup", true);
    for (unsigned int i = 0; i < 3; ++i) {
        auto* button =
            new RadioButton(frame(), this, String("%1 Button").arg(String(kComponentNames[i])), String(""));
        button->setHeight(14);
        m_hsvGroup->addButton(button, i);
        m_radioButtons.push_back(button);
    }
    // Done before the connection below, so the initial choice does not run setMode().
    m_hsvGroup->select(static_cast<unsigned int>(m_mode));
    m_hsvGroup->selected.connect([this](unsigned int id) { setMode(static_cast<int>(id)); },
                                 trackableInternals());

    m_note = new MultiText(frame(), this, "Inaccurate HSV Text", "HSV values may be inaccurate.", 1u, false,
                           JustifyLeft, LayoutCreated);
    m_note->setStringByName("ToolTip",
                            "Not all RGB colors are representable in HSV color space. The RGB edit "
                            "and color swatch are the only elements of this color picker that are "
                            "guaranteed to be correct.");
    m_note->setColor(0xFF666666u);
    m_note->setGeometry(325, 150, 70, 40);

    buildComboBoxes();

    // Each gradient hears of the other's move before the picker does.
    m_strip->markerMoved.connect([this](double fraction, bool) { m_field->setFixedComponent(fraction); },
                                 trackableInternals());
    m_field->crosshairMoved.connect([this](double x, double y, bool) { m_strip->setOtherComponents(x, y); },
                                    trackableInternals());
    m_strip->markerMoved.connect([this](double fraction, bool byUser) { onStripChanged(fraction, byUser); },
                                 trackableInternals());
    m_field->crosshairMoved.connect([this](double x, double y, bool byUser) { onFieldChanged(x, y, byUser); },
                                    trackableInternals());

    applyControlMode();
    // The texts show the starting colour at once, without telling anyone.
    syncControls(false);
}

namespace {

// The picker's combo boxes get their popup list from the picker, not from
// the canvas's creator set.
ComboBox* makePickerComboBox(Frame& frame, Window* parent, const String& name, const String& label) {
    auto* combo = new ComboBox(frame, parent, name, label, nullptr, {}, 1);
    // Without a popup host window, the combo box is returned with no popup set here.
    if (Native::HostWindow* host = combo->popupHostWindow())
        combo->setPopup(new ComboBoxPopup(*host, *combo));
    return combo;
}

} // namespace

void ColorPicker::buildComboBoxes() {
    m_swatchCombo = makePickerComboBox(frame(), this, "Swatches ComboBox", "Swatches");
    std::vector<String> names;
    names.reserve(m_swatches.size());
    for (std::uint32_t swatch : m_swatches)
        names.push_back(colorToString(swatch, false));
    // Items keep the order of m_swatches, as onSwatchChosen() uses the chosen index to look up the
    // colour.
    m_swatchCombo->setItems(names);
    m_swatchCombo->setItemColors(m_swatches);
    m_swatchCombo->setLabelOffset(60, -20);
    m_swatchCombo->chosenIndex.connect([this](unsigned int) { onSwatchChosen(); }, trackableInternals());

    m_modeCombo = makePickerComboBox(frame(), this, "Control Mode ComboBox", String(""));
    m_modeCombo->setItems({String("Gradient"), String("Sliders")});
    // Chosen before the connection is made; buildChildren() applies the starting mode itself
    // later.
    m_modeCombo->setSelectedIndex(0u);
    m_modeCombo->chosenIndex.connect([this](unsigned int) { applyControlMode(); }, trackableInternals());
}

void ColorPicker::onSwatchChosen() {
    const checked_value<unsigned int> index = m_swatchCombo->selectedIndex();
    if (index.valid && index.value < m_swatches.size())
        applyColor(m_swatches[index.value], true);
}

// Index 1 means sliders; no selection counts as gradient. Only the field and the slider rows trade
// places, while the strip is left as it is in both modes.
void ColorPicker::applyControlMode() {
    const checked_value<unsigned int> index = m_modeCombo->selectedIndex();
    m_slidersShown = index.valid && index.value == 1;
    if (m_slidersShown)
        m_field->hide();
    else
        m_field->show();
    for (RGBASliderGroup* group : m_sliderGroups) {
        group->setReadoutVisible(m_slidersShown);
        if (m_slidersShown)
            group->show();
        else
            group->hide();
    }
}

RGBASliderGroup* ColorPicker::sliderGroup(int channel) const {
    return channel >= 0 && channel < static_cast<int>(m_sliderGroups.size()) ? m_sliderGroups[channel]
                                                                             : nullptr;
}

// Unlike sliderGroup() and radioButton(), which return null for a bad index, this throws
// std::out_of_range. A negative channel becomes a huge index in the cast and throws as well.
Controller::FloatParamMemory& ColorPicker::channelParam(int channel) const {
    return *m_channels.at(static_cast<std::size_t>(channel));
}

RadioButton* ColorPicker::radioButton(int component) const {
    return component >= 0 && component < static_cast<int>(m_radioButtons.size()) ? m_radioButtons[component]
                                                                                 : nullptr;
}

// Packs the channels as alpha, red, green, blue from the top byte down: 255, 128, 0 with alpha 255
// gives 0xFFFF8000.
std::uint32_t ColorPicker::color() const {
    return channelByte(m_channels[3]->getValue()) << 24 | channelByte(m_channels[0]->getValue()) << 16 |
           channelByte(m_channels[1]->getValue()) << 8 | channelByte(m_channels[2]->getValue());
}

void ColorPicker::setColor(std::uint32_t argb) {
    applyColor(argb, false);
}

// Returns the field's x and y for a mode, the two components that the strip does not show.
// onFieldChanged() writes them back with the same pairing, so both switches must change together.
std::array<double, 2> ColorPicker::fieldComponents(int mode) const {
    switch (mode) {
    case 1:
        return {m_hsv[0], m_hsv[2]};
    case 2:
        return {m_hsv[0], m_hsv[1]};
    default:
        return {m_hsv[1], m_hsv[2]};
    }
}

void ColorPicker::applyColor(std::uint32_t argb, bool byUser) {
    // Setting the current colour again moves nothing and emits nothing from here.
    if (argb == color())
        return;
    m_hsv = rgbToHsv((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    // The channels are written one by one, so code that reads color() in between sees a mixture:
    // going from 0xFF000000 to 0xFF102030 passes through 0xFF100000.
    m_channels[0]->setValue(static_cast<float>((argb >> 16) & 0xFF));
    m_channels[1]->setValue(static_cast<float>((argb >> 8) & 0xFF));
    m_channels[2]->setValue(static_cast<float>(argb & 0xFF));
    m_channels[3]->setValue(static_cast<float>(argb >> 24));
    m_strip->setValue(m_hsv[static_cast<std::size_t>(m_mode)]);
    const std::array<double, 2> other = fieldComponents(m_mode);
    m_field->setPosition(other[0], other[1]);
    emitChanged(byUser);
}

// Listeners to colorChanged get both kinds of change from here; colorEdited follows only when the
// user caused it.
void ColorPicker::emitChanged(bool byUser) {
    colorChanged.emit(color());
    if (byUser)
        colorEdited.emit(color());
}

void ColorPicker::setMode(int mode) {
    if (mode == m_mode || mode < 0 || mode > 2)
        return;
    // The mode must be switched before the gradients are moved. Their signals lead to
    // onStripChanged() and onFieldChanged(), which use m_mode to pick the entry of m_hsv to write;
    // with the old mode, the value would land in the wrong component.
    m_mode = mode;
    m_strip->mode = mode;
    m_field->mode = mode;
    m_strip->invalidate();
    m_strip->setValue(m_hsv[static_cast<std::size_t>(mode)]);
    m_field->setFixedComponent(m_hsv[static_cast<std::size_t>(mode)]);
    m_field->invalidate();
    const std::array<double, 2> other = fieldComponents(mode);
    m_field->setPosition(other[0], other[1]);
}

void ColorPicker::onChannelChanged() {
    const std::uint32_t c = color();
    m_hsv = rgbToHsv((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    // Turns the component into a pixel row, cut down to a whole number: a strip 201 high and a
    // value of 0.5 give row 100. The false matters: a markerMoved that carries it makes
    // onStripChanged() refresh the controls without writing the channels back.
    m_strip->setMarker(static_cast<int>(static_cast<double>(m_strip->height() - 1) *
                                        m_hsv[static_cast<std::size_t>(m_mode)]),
                       false);
    m_strip->invalidate();
    const std::array<double, 2> other = fieldComponents(m_mode);
    m_field->setPosition(other[0], other[1]);
    colorChanged.emit(color());
    colorEdited.emit(color());
}

void ColorPicker::onStripChanged(double fraction, bool byUser) {
    m_hsv[static_cast<std::size_t>(m_mode)] = fraction;
    // The flag also sets the direction: a user's move recomputes red, green and blue from m_hsv,
    // any other move only refreshes what is shown.
    syncControls(byUser);
    emitChanged(byUser);
}

void ColorPicker::onFieldChanged(double x, double y, bool byUser) {
    const std::array<double, 2> other = fieldComponents(m_mode);
    // The comparison is exact on purpose of matching positions that came from fieldComponents()
    // itself: when such a position is reported back unchanged, the chain ends here.
    if (x == other[0] && y == other[1])
        return;
    switch (m_mode) {
    case 1:
        m_hsv[0] = x;
        m_hsv[2] = y;
        break;
    case 2:
        m_hsv[0] = x;
        m_hsv[1] = y;
        break;
    default:
        m_hsv[1] = x;
        m_hsv[2] = y;
        break;
    }
    syncControls(byUser);
    emitChanged(byUser);
}

void ColorPicker::onEditCommitted() {
    const String text = m_colorEdit->getText();
    const checked_value<unsigned int> parsed = parseColorString(text);
    if (!parsed.valid) {
        // Rewrites both edits from the colour of record. Deriving the colour
        // from the HSV triple here would move it: the triple is only as fine
        // as the strip's rows and the field's pixels.
        syncControls(false);
        return;
    }
    std::uint32_t argb = parsed.value;
    String digits = text.trimmed();
    if (digits.startsWith("#"))
        digits = digits.mid(1);
    if (digits.length() != 9) {
        // The text is read as hexadecimal; if it is not a number, argb keeps the alpha it has.
        // "C0" with 0xFF102030 gives 0xC0102030.
        const checked_value<unsigned int> alpha = m_alphaEdit->getText().toUInt(16);
        if (alpha.valid)
            argb = (alpha.value & 0xFFu) << 24 | (argb & 0x00FFFFFFu);
    }
    applyColor(argb, true);
}

void ColorPicker::showSliders(bool sliders) {
    m_modeCombo->setSelectedIndex(sliders ? 1u : 0u);
    // Called directly, so the switch does not depend on setSelectedIndex() raising chosenIndex.
    applyControlMode();
}

void ColorPicker::onAccept() {
    // The result is stored before the signal, so a listener can already read it: 0 for accepted, 1
    // for rejected.
    m_result = 0;
    accepted.emit();
}

void ColorPicker::onReject() {
    m_result = 1;
    rejected.emit();
}

void ColorPicker::syncControls(bool fromHsv) {
    if (fromHsv) {
        // All three values are computed before the first write, because a channel change can run
        // onChannelChanged(), which replaces m_hsv. Alpha is not part of the triple and stays as
        // it is.
        const std::array<double, 3> rgb = hsvToRgb(m_hsv[0], m_hsv[1], m_hsv[2]);
        for (std::size_t i = 0; i < 3; ++i)
            m_channels[i]->setValue(static_cast<float>(rgb[i]));
    }
    // Read after the writes above, so everything below shows the new colour.
    const std::uint32_t c = color();
    for (RGBASliderGroup* group : m_sliderGroups) {
        if (auto* slider = dynamic_cast<RGBASlider*>(group->slider())) {
            slider->setBaseColor(c);
            slider->invalidate();
        }
    }
    m_swatchBox->setColor(c);
    m_swatchBox->setAlphaProperty(static_cast<std::uint8_t>(c >> 24));
    // The colour is written with full alpha, as the real alpha has its own edit, in the base 16
    // that onEditCommitted() reads.
    m_colorEdit->setText(colorToString(c | 0xFF000000u, false));
    m_alphaEdit->setText(String::number(c >> 24, 16, 2u).toUpper());
    for (int i = 0; i < 3; ++i) {
        const bool hue = i == 0;
        // Fractions are scaled for reading: 0.5 shows as 180 for the hue and as 50 for the other
        // two.
        const double shown = m_hsv[static_cast<std::size_t>(i)] * (hue ? 360.0 : 100.0);
        m_radioButtons[static_cast<std::size_t>(i)]->setLabelText(String("%1: %2%3")
                                                                      .arg(String(kComponentNames[i]).left(1))
                                                                      .arg(shown, 0, 'f')
                                                                      .arg(String(hue ? "\xC2\xB0" : "%")));
    }
}

void ColorPicker::geometryChanged() {
    layoutChildren();
}

// Uses the children unchecked, so it must not run before buildChildren() is done. Most positions
// derive from the rectangle of a child placed earlier, so the order of the calls matters. A width
// of 400 gives a field 290 wide and slider rows 220 wide.
void ColorPicker::layoutChildren() {
    const int w = width();
    const int h = height();
    m_field->setGeometry(5, 5, w - 110, h - 10);
    m_strip->setGeometry(m_field->rect().right + 5, 5, 15, m_field->height());

    RGBASliderGroup* previous = nullptr;
    for (RGBASliderGroup* group : m_sliderGroups) {
        if (!previous)
            group->setGeometry(30, 72, w - 180, 25);
        else
            group->setGeometry(previous->rect().left, previous->rect().bottom + 16, previous->width(),
                               previous->height());
        previous = group;
    }

    m_swatchBox->setGeometry(m_strip->rect().right + 5, 5, 60, 60);
    const Rect swatch = m_swatchBox->rect();
    for (int i = 0; i < kCheckerCount; ++i)
        m_checkers[static_cast<std::size_t>(i)]->setGeometry(swatch.left + (i % 10) * kCheckerSize,
                                                             swatch.top + (i / 10) * kCheckerSize,
                                                             kCheckerSize, kCheckerSize);

    m_colorEdit->setGeometry(swatch.left + 5, swatch.bottom + 11, 60, 18);
    const Rect colorEdit = m_colorEdit->rect();
    m_alphaEdit->setGeometry(colorEdit.right - 20, colorEdit.bottom + 2, 20, 18);
    m_alphaLabel->move(colorEdit.left + 2, m_alphaEdit->rect().top + 2);

    int nextTop = m_alphaEdit->rect().bottom + 6;
    for (RadioButton* button : m_radioButtons) {
        button->move(colorEdit.left, nextTop);
        // Buttons are 14 high, so each starts 16 below the one before.
        nextTop = button->rect().top + button->height() + 2;
    }
    const int lastRadioBottom = m_radioButtons.back()->rect().bottom;
    m_note->move(colorEdit.left, lastRadioBottom + 5);
    // The note needs a picker taller than 325; at the dialog's starting height of 300 it is
    // hidden.
    if (h > 325)
        m_note->show();
    else
        m_note->hide();

    // Read after the note has been shown or hidden, so the combo boxes move up under the radio
    // buttons when it is absent.
    const int aboveCombos = m_note->isVisible() ? m_note->rect().bottom : lastRadioBottom;
    m_swatchCombo->setGeometry(colorEdit.left, aboveCombos + 25, 68, 20);
    m_modeCombo->setGeometry(m_swatchCombo->rect().left, m_swatchCombo->rect().bottom + 6,
                             m_swatchCombo->width(), m_swatchCombo->height());

    // The dialog buttons hang from the bottom edge: a height of 300 puts Accept at 250. move()
    // keeps the size set in buildChildren(), and Cancel copies it.
    m_accept->move(colorEdit.left, h - 50);
    m_cancel->setGeometry(m_accept->rect().left, m_accept->rect().bottom + 3, m_accept->width(),
                          m_accept->height());
}

} // namespace UI
