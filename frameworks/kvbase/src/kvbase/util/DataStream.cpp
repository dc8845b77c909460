#include "kvbase/util/DataStream.h"

namespace Util {

DataStream::~DataStream() = default;

DataStream& DataStream::extract(bool& value) {
    signed char byte = 0;
    extract(byte);
    value = byte != 0;
    return *this;
}

DataStream& DataStream::insert(bool value) {
    return insert(static_cast<signed char>(value ? 1 : 0));
}

namespace {

template <typename T>
T extractedBy(DataStream& stream) {
    T value{};
    stream.extract(value);
    return value;
}

} // namespace

double DataStream::extractDouble() {
    return extractedBy<double>(*this);
}

float DataStream::extractFloat() {
    return extractedBy<float>(*this);
}

std::uint32_t DataStream::extractULong() {
    std::uint32_t value = 0;
    extractULong(value);
    return value;
}

std::int32_t DataStream::extractLong() {
    std::int32_t value = 0;
    extractLong(value);
    return value;
}

unsigned long long DataStream::extractULongLong() {
    return extractedBy<unsigned long long>(*this);
}

long long DataStream::extractLongLong() {
    return extractedBy<long long>(*this);
}

unsigned int DataStream::extractUInt() {
    return extractedBy<unsigned int>(*this);
}

int DataStream::extractInt() {
    return extractedBy<int>(*this);
}

unsigned short DataStream::extractUShort() {
    return extractedBy<unsigned short>(*this);
}

short DataStream::extractShort() {
    return extractedBy<short>(*this);
}

unsigned char DataStream::extractUChar() {
    return extractedBy<unsigned char>(*this);
}

signed char DataStream::extractSChar() {
    return extractedBy<signed char>(*this);
}

char DataStream::extractChar() {
    return extractedBy<char>(*this);
}

bool DataStream::extractBool() {
    return extractedBy<bool>(*this);
}

void DataStream::skip(unsigned int count) {
    seek(position() + count);
}

} // namespace Util
