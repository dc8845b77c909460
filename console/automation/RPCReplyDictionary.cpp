/*
 * Forwards the values that windows put into a ReplyDictionary to the library's RPCReply, turning
 * each String into the C text that the reply takes and copies before the call returns.
 */
#include "console/automation/RPCReplyDictionary.h"

#include "console/automation/RPCServer.h"

namespace TestAutomation {

void RPCReplyDictionary::setBool(bool value, const String& key) {
    m_reply.setBool(value, key.c_str());
}

void RPCReplyDictionary::setInt(std::int32_t value, const String& key) {
    m_reply.setInt(value, key.c_str());
}

void RPCReplyDictionary::setDouble(double value, const String& key) {
    m_reply.setDouble(value, key.c_str());
}

void RPCReplyDictionary::setString(const String& value, const String& key) {
    m_reply.setString(value.c_str(), key.c_str());
}

} // namespace TestAutomation
