// The device's description as a mixer reads it: the records' fields, the
// bounds on channels and texts, and the product's default answers through
// the entry points.

#include "FakeProduct.h"

#include "plugincore/ReWireDeviceInfo.h"
#include "plugincore/ReWireEntryPoints.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using ReWire::DeviceInfoRecord;

// A product that supplies the device's answers.
class ReWireDefinition : public FakeDefinition {
public:
    // The defaults describe a device without channels; a test changes the answers it is about
    // before it hands the definition over.
    String name = String("Kv Device");
    String signature = String("KvSig");
    std::int32_t channels = 0;
    std::function<bool(std::int32_t)> channelFlag = [](std::int32_t) {
        return false;
    };
    std::function<bool(std::int32_t)> pairFlag = [](std::int32_t) {
        return false;
    };
    // Channels count from 0, so -1 matches none of them and reWireChannelName throws nothing until
    // a test picks a channel.
    std::int32_t throwAtChannel = -1;

    String reWireDeviceSignature() const override { return signature; }
    String reWireDeviceName() const override { return name; }
    std::int32_t reWireChannelCount() const override { return channels; }
    String reWireChannelName(std::int32_t channel) const override {
        if (channel == throwAtChannel)
            throw std::runtime_error("no name");
        return String(("Ch " + std::to_string(channel)).c_str());
    }
    bool reWireChannelFlag(std::int32_t channel) const override { return channelFlag(channel); }
    bool reWirePairFlag(std::int32_t channel) const override { return pairFlag(channel); }
    std::int32_t reWireDeviceWord() const override { return 77; }
};

// Fills the whole record, padding included, with one known byte. A field that still holds the byte
// was not written, and two records with the same fill can be compared with memcmp.
std::unique_ptr<DeviceInfoRecord> filledWith(std::uint8_t byte) {
    auto record = std::make_unique<DeviceInfoRecord>();
    std::memset(record.get(), byte, sizeof *record);
    return record;
}

TEST(ReWireDeviceInfo, WritesNoChannelsAndKeepsTheCallersBitsForACountOfZero) {
    ReWireDefinition definition;
    auto record = filledWith(0xCD);
    ReWire::fillDeviceInfo(definition, *record);
    EXPECT_STREQ(record->name, "Kv Device");
    EXPECT_EQ(record->channelCount, 0);
    EXPECT_EQ(record->deviceWord, 77);
    EXPECT_EQ(record->version, 1000000);
    // A second record with the same fill serves as the reference for everything that a count of
    // zero must leave alone.
    auto untouched = filledWith(0xCD);
    EXPECT_EQ(record->reserved0, untouched->reserved0);
    EXPECT_EQ(std::memcmp(record->channelNames, untouched->channelNames, sizeof record->channelNames), 0);
    EXPECT_EQ(std::memcmp(record->channelFlags, untouched->channelFlags, sizeof record->channelFlags), 0);
    EXPECT_EQ(std::memcmp(record->pairFlags, untouched->pairFlags, sizeof record->pairFlags), 0);
}

TEST(ReWireDeviceInfo, SetsTheBitsOfTheChannelsThatAnswerTrue) {
    ReWireDefinition definition;
    definition.channels = 4;
    definition.channelFlag = [](std::int32_t c) {
        return c == 0 || c == 2;
    };
    definition.pairFlag = [](std::int32_t c) {
        return c == 1 || c == 2;
    };
    auto record = filledWith(0);
    ReWire::fillDeviceInfo(definition, *record);
    EXPECT_EQ(record->channelCount, 4);
    // Channel c owns bit c of the words: channels 0 and 2 give 1 + 4 = 0b101.
    EXPECT_EQ(record->channelFlags[0], 0b101u);
    // pairFlag would say yes to channels 1 and 2, but 1 is odd and is not asked, so bit 2 alone is
    // set.
    EXPECT_EQ(record->pairFlags[0], 0b100u) << "only even channels are asked for pairs";
    EXPECT_STREQ(record->channelNames[0], "Ch 0");
    EXPECT_STREQ(record->channelNames[3], "Ch 3");
    // The record was filled with zeros, so the first name past the count is still empty.
    EXPECT_EQ(record->channelNames[4][0], 0);
}

TEST(ReWireDeviceInfo, HoldsTheChannelsInsideTheRecord) {
    struct Case {
        std::int32_t answered;
        std::int32_t written;
    };
    // A negative count becomes 0, 256 is the largest that fits, and anything above is cut to 256,
    // up to the largest 32-bit value.
    for (const Case c : {Case{-3, 0}, Case{256, 256}, Case{300, 256}, Case{0x7FFFFFFF, 256}}) {
        ReWireDefinition definition;
        definition.channels = c.answered;
        definition.channelFlag = [](std::int32_t) {
            return true;
        };
        definition.pairFlag = [](std::int32_t) {
            return true;
        };
        auto record = filledWith(0);
        ReWire::fillDeviceInfo(definition, *record);
        EXPECT_EQ(record->channelCount, c.written) << c.answered;
        EXPECT_EQ(record->deviceWord, 77) << "the pair bits stay inside their 128 bits";
        EXPECT_EQ(record->version, 1000000);
        if (c.written == 256) {
            EXPECT_STREQ(record->channelNames[255], "Ch 255");
            for (std::uint32_t word : record->channelFlags)
                EXPECT_EQ(word, 0xFFFFFFFFu);
            // Even channels alone set a bit, which makes each word the pattern 0101..., or
            // 0x55555555.
            for (std::uint32_t word : record->pairFlags)
                EXPECT_EQ(word, 0x55555555u);
        }
    }
}

TEST(ReWireDeviceInfo, CutsLongTextsToTheirFields) {
    ReWireDefinition definition;
    // Both texts have 40 bytes for fields of 32: 31 bytes of text and the closing zero.
    definition.name = String(std::string(40, 'n').c_str());
    definition.signature = String(std::string(40, 's').c_str());
    auto record = filledWith(0xEE);
    ReWire::fillDeviceInfo(definition, *record);
    EXPECT_EQ(std::string(record->name), std::string(31, 'n'));
    EXPECT_EQ(record->name[31], 0);

    // The buffer is longer than the 32 bytes the call may write, so its tail shows a write past
    // the field.
    char name[40];
    std::memset(name, 0xEE, sizeof name);
    std::int32_t version = 0;
    ReWire::deviceNameAndVersion(definition, version, name);
    EXPECT_EQ(version, 1000000);
    EXPECT_EQ(std::string(name), std::string(31, 'n'));
    // Index 32 is the first byte behind the field and must keep the fill.
    EXPECT_EQ(static_cast<std::uint8_t>(name[32]), 0xEE);

    char signature[40];
    std::memset(signature, 0xEE, sizeof signature);
    ReWire::deviceSignature(definition, signature);
    EXPECT_EQ(std::string(signature), std::string(31, 's'));
    EXPECT_EQ(static_cast<std::uint8_t>(signature[32]), 0xEE);

    // A two-byte character across the cut is dropped whole, not halved.
    definition.name = String((std::string(30, 'n') + "\xC3\xA9").c_str());
    // The text is 30 + 2 = 32 bytes and 31 fit. A plain cut would keep 0xC3 without its second
    // byte; dropping the character leaves 30.
    ReWire::fillDeviceInfo(definition, *record);
    EXPECT_EQ(std::string(record->name), std::string(30, 'n'));
    EXPECT_EQ(record->name[31], 0);
}

TEST(ReWireDeviceInfo, WritesNothingWhenTheDefinitionFails) {
    ReWireDefinition definition;
    definition.channels = 8;
    // Channels 0 to 4 have already given their names when channel 5 throws, so the answers must be
    // gathered before the first byte of the record is written.
    definition.throwAtChannel = 5;
    auto record = filledWith(0x5A);
    EXPECT_THROW(ReWire::fillDeviceInfo(definition, *record), std::runtime_error);
    auto untouched = filledWith(0x5A);
    EXPECT_EQ(std::memcmp(record.get(), untouched.get(), sizeof *record), 0);
}

// The test product answers the framework's defaults, as this product does.
TEST(ReWireDeviceInfo, TheEntryPointsDescribeTheInertDefaultDevice) {
    auto record = filledWith(0xCD);
    RWDEFGetDeviceInfo(record.get());
    EXPECT_STREQ(record->name, "");
    EXPECT_EQ(record->channelCount, 0);
    // The default word is 2, not the 77 of the definition above, so this answer comes from the
    // product's own definition.
    EXPECT_EQ(record->deviceWord, 2);
    EXPECT_EQ(record->version, 1000000);
    EXPECT_EQ(record->channelFlags[0], 0xCDCDCDCDu);

    char name[32];
    // Without a zero anywhere in the buffer, the comparison with "" holds just when the call wrote
    // the terminator itself.
    std::memset(name, 'x', sizeof name);
    std::int32_t version = 0;
    RWDEFGetDeviceNameAndVersion(&version, name);
    EXPECT_EQ(version, 1000000);
    EXPECT_STREQ(name, "");
    char signature[32];
    std::memset(signature, 'x', sizeof signature);
    RWDEFGetDeviceSignature(signature);
    EXPECT_STREQ(signature, "");

    // Null arguments must be accepted, each pointer on its own. There is no result to compare: the
    // test passes by coming back from the calls.
    RWDEFGetDeviceInfo(nullptr);
    RWDEFGetDeviceNameAndVersion(nullptr, name);
    RWDEFGetDeviceNameAndVersion(&version, nullptr);
    RWDEFGetDeviceSignature(nullptr);
}

// The key's name and format are fixed values; a change to either has to be made here too.
TEST(ReWireDeviceInfo, TheDeviceKeyIsTheReWireFormat) {
    const PluginKey key = ReWire::deviceKey();
    EXPECT_STREQ(key.name, "KvReWireDevice");
    EXPECT_EQ(key.format, 12);
}

} // namespace
