#include "BoardSession.h"

namespace qr5sim {

SessionAnswer BoardSession::Answer(std::uint8_t seq, const std::vector<std::uint8_t>& body) {
  // A login is always executed: a new connection may have logged the board
  // out since the cached reply was made, and logging in twice does no harm.
  const bool isLogin = !body.empty() && body[0] == '#';
  if (HaveLast && !isLogin && seq == LastSeq && body == LastBody) {
    SessionAnswer cached = LastAnswer;
    cached.FromCache = true;
    return cached;
  }
  SessionAnswer answer;
  answer.Reply = Target.Handle(body);
  answer.Note = Target.LastNote();
  // Neither a login nor a refusal for want of one replaces the cache: a PC
  // that lost a reply reconnects, logs in again and then retries, and that
  // retry must still find the request it repeats.
  if (!isLogin && Target.LoggedIn()) {
    HaveLast = true;
    LastSeq = seq;
    LastBody = body;
    LastAnswer = answer;
  }
  return answer;
}

}  // namespace qr5sim
