/*
 * Pins down the defaults and copy behaviour of the parameter records, the tag numbers their
 * variants report through which(), and the size of the change context. Each test builds its
 * records directly and shares no state with the others.
 */
#include "dsp/parameters/ParamChangeContext.h"
#include "dsp/parameters/ParamInfo.h"
#include "dsp/parameters/ParamRegistration.h"
#include "dsp/parameters/ParamValue.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ParamInfoTest, DefaultRecord) {
    const DSP::ParamInfo info;
    EXPECT_EQ(info.serializationType, 0u);
    EXPECT_TRUE(info.units.isNull());
    EXPECT_FALSE(info.flag);
    EXPECT_EQ(info.unitCode, 25u);
    EXPECT_EQ(info.unit(), 25u);
    EXPECT_EQ(info.attachment, nullptr);
}

TEST(ParamInfoTest, CopiesOwnTheirUnitsAndShareTheAttachment) {
    DSP::ParamInfo original;
    original.units = "dB";
    original.attachment = std::make_shared<int>(7);
    DSP::ParamInfo copy = original;
    original.units = "Hz";
    EXPECT_EQ(copy.units, "dB");
    // Compares pointers, not pointees: both records must hold the same object, while the units
    // changed on line by line assignment above stay separate.
    EXPECT_EQ(copy.attachment, original.attachment);
    EXPECT_EQ(*std::static_pointer_cast<int>(copy.attachment), 7);
}

TEST(ParamValueTest, TagsKeepTheirFixedOrder) {
    const DSP::ParamValue asFloat(0.5f);
    const DSP::ParamValue asBool(true);
    const DSP::ParamValue asUnsigned(3u);
    EXPECT_EQ(asFloat.which(), 0);
    EXPECT_EQ(asBool.which(), 1);
    EXPECT_EQ(asUnsigned.which(), 2);
    // A bool value never matches a float or an unsigned entry.
    EXPECT_NE(asBool.which(), asFloat.which());
    EXPECT_NE(asBool.which(), asUnsigned.which());
    // The pointer form of boost::get returns null on a type mismatch instead of throwing, so no
    // stored value is converted to another type.
    EXPECT_EQ(boost::get<float>(&asBool), nullptr);
    EXPECT_EQ(boost::get<unsigned int>(&asBool), nullptr);
    EXPECT_EQ(DSP::ParamValue().which(), 0); // default: float 0
}

TEST(ParamChangeContextTest, EmptyByDefaultAndTheSameTypeAsTheChangeTag) {
    const DSP::ParamChangeContext empty;
    EXPECT_EQ(empty.hostOrigin, 0u);
    EXPECT_EQ(empty.side, 0u);
    const DSP::ChangeTag controller{0, 1};
    // The two differ in one number only, so the comparison must look at both members.
    EXPECT_NE(controller, empty);
    EXPECT_EQ(sizeof(DSP::ParamChangeContext), 8u);
}

TEST(ParamRegistrationTest, TagsKeepTheirFixedOrder) {
    EXPECT_EQ(DSP::ParamRegistration().which(), 0);
    // Tag 0 belongs to the default-constructed registration, so float, bool and enum sit at 1, 2
    // and 3. In ParamValue float is 0 and bool is 1, so the two sets of numbers can't be
    // interchanged.
    EXPECT_EQ(DSP::ParamRegistration(DSP::FloatParamRegistrationInfo{}).which(), 1);
    EXPECT_EQ(DSP::ParamRegistration(DSP::BoolParamRegistrationInfo{}).which(), 2);
    EXPECT_EQ(DSP::ParamRegistration(DSP::EnumParamRegistrationInfo{}).which(), 3);

    const DSP::EnumParamRegistrationInfo fresh;
    EXPECT_EQ(fresh.valueNames, nullptr);
    EXPECT_EQ(fresh.value, nullptr);
    EXPECT_TRUE(fresh.processingCallback.empty());
    EXPECT_TRUE(fresh.controlSetter.empty());
}

} // namespace
