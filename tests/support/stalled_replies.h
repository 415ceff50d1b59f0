#pragma once
// Replies of a server that stops answering, for tests of how long a client waits for it.
#include <chrono>
#include <string>

#include "support/http_server.h"

namespace vidlark::test {

// Status line and headers announcing 1000 bytes, then nothing.
inline HttpReply HeadersThenNothing() {
    HttpReply reply = HttpReply::Text("", "video/x-flv");
    reply.declaredLength = 1000;
    return reply;
}

// The request is read and never answered.
inline HttpReply NeverAnswers() {
    HttpReply reply = HttpReply::Text(std::string(1000, 'x'));
    reply.delay = std::chrono::minutes(10);
    return reply;
}

}  // namespace vidlark::test
