/*
 * Checks what parameter handles answer before anything binds them. A typed suite runs the same
 * checks for float, bool and unsigned int, and two plain tests cover what differs by type:
 * separate fallback records, the enum handle's missing value names, and the variant handle's
 * starting alternative.
 */
#include "dsp/parameters/ElementParam.h"
#include "dsp/parameters/ElementParamEnum.h"
#include "dsp/parameters/ElementParamHandle.h"

#include <gtest/gtest.h>

namespace {

template <typename T>
class UnboundHandle : public ::testing::Test {};

using HandleTypes = ::testing::Types<float, bool, unsigned int>;
TYPED_TEST_SUITE(UnboundHandle, HandleTypes);

TYPED_TEST(UnboundHandle, AnswersTheFallbacks) {
    const DSP::ElementParam<TypeParam> handle;
    const DSP::ElementParam<TypeParam> other;
    EXPECT_FALSE(handle.IsBound());
    // TypeParam() is value-initialised, so the expected answer is 0.0f, false or 0u, whatever
    // element index is asked for.
    EXPECT_EQ(handle.GetValue(0), TypeParam());
    EXPECT_EQ(handle.GetValue(1), TypeParam());
    EXPECT_EQ(handle.GetDefault(), TypeParam());
    const value_range<TypeParam> range = handle.GetRange();
    // The minimum lies above the maximum on purpose: 1 over 0, or true over false for bool, is
    // what makes isEmpty() hold.
    EXPECT_EQ(range.min, TypeParam(1));
    EXPECT_EQ(range.max, TypeParam(0));
    EXPECT_TRUE(range.isEmpty());
    EXPECT_TRUE(handle.GetName().isNull());
    EXPECT_EQ(handle.GetElement(), nullptr);
    handle.SetValue(1, TypeParam(1), {0, 1}); // ignored, no crash
    EXPECT_TRUE(handle == other);

    // One shared fallback record per type, with the default fields.
    const DSP::ParamInfo* info = handle.GetRegistrationInfo();
    // This must be an ASSERT, because the checks below dereference info.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info, other.GetRegistrationInfo());
    EXPECT_EQ(info->serializationType, 0u);
    EXPECT_TRUE(info->units.isNull());
    EXPECT_EQ(info->unitCode, 25u);
}

TEST(UnboundHandleTest, FallbackRecordsDifferBetweenTypes) {
    const DSP::ElementParam<float> floatHandle;
    const DSP::ElementParam<bool> boolHandle;
    const DSP::ElementParam<unsigned int> unsignedHandle;
    EXPECT_NE(static_cast<const void*>(floatHandle.GetRegistrationInfo()),
              static_cast<const void*>(boolHandle.GetRegistrationInfo()));
    EXPECT_NE(static_cast<const void*>(boolHandle.GetRegistrationInfo()),
              static_cast<const void*>(unsignedHandle.GetRegistrationInfo()));
}

TEST(UnboundHandleTest, AnUnboundEnumHasNoValueNames) {
    const DSP::ElementParamEnum handle;
    EXPECT_TRUE(handle.GetValueName(0).isNull());
    // The handle map's default alternative is an unbound float.
    const DSP::ElementParamHandle variant;
    EXPECT_EQ(variant.which(), 0);
}

} // namespace
