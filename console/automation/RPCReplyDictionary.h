#pragma once

#include "Canvas/UI/ReplyDictionary.h"

namespace TestAutomation {

class RPCReply;

// A window's or the main plug-in window's answer, written straight into the
// library's reply.
//
// User-interface thread only.
class RPCReplyDictionary : public ReplyDictionary {
public:
    explicit RPCReplyDictionary(RPCReply& reply)
        : m_reply(reply) {}

    void setBool(bool value, const String& key) override;
    void setInt(std::int32_t value, const String& key) override;
    void setDouble(double value, const String& key) override;
    void setString(const String& value, const String& key) override;

private:
    RPCReply& m_reply;
};

} // namespace TestAutomation
