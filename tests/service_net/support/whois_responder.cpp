#include "whois_responder.h"

#include <sys/socket.h>
#include <unistd.h>

namespace testnet {

WhoisResponder::WhoisResponder(std::function<std::string(const std::string& query)> answer)
    : answer_(std::move(answer)),
      listener_(std::make_unique<LoopbackListener>([this](int fd) { serve(fd); })) {}

WhoisResponder::~WhoisResponder() {
  listener_.reset();
  for (int c : silent_) close(c);
}

void WhoisResponder::serve(int c) {
  std::string query;
  char ch = 0;
  while (query.size() < 1024 && read(c, &ch, 1) == 1 && ch != '\n') {
    if (ch != '\r') query.push_back(ch);
  }
  ++queries_;
  const std::string reply = answer_(query);
  if (reply == kSilent) {
    silent_.push_back(dup(c));  // the listener closes its own descriptor
    return;
  }
  for (std::size_t off = 0; off < reply.size();) {
    const ssize_t n = send(c, reply.data() + off, reply.size() - off, MSG_NOSIGNAL);
    if (n <= 0) break;
    off += static_cast<std::size_t>(n);
  }
}

}  // namespace testnet
