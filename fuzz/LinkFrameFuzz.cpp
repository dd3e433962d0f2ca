// The library's frame decoder on bytes from a line: split anywhere, noisy.
#include "FuzzInput.h"
#include "LinkFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte decides where the stream is split, as reads would.
  const std::size_t chunk = 1 + data[0] % 64;
  linkframe::Decoder decoder;
  linkframe::Frame frame;
  std::size_t taken = 0;
  for (std::size_t at = 1; at < size; at += chunk) {
    const std::size_t length = std::min(chunk, size - at);
    decoder.Feed(data + at, length);
    while (decoder.Next(frame)) {
      FUZZ_CHECK(!frame.Body.empty() && frame.Body.size() <= linkframe::MaxBody);
      // A frame taken out must be one the encoder would have written.
      const std::vector<std::uint8_t> again = linkframe::Encode(frame.Seq, frame.Body);
      FUZZ_CHECK(again.size() == frame.Body.size() + linkframe::FrameOverhead);
      taken += again.size();
      std::uint8_t message[linkframe::MessageSize] = {};
      FUZZ_CHECK(linkframe::BodyToMessage(frame.Body, message) == (frame.Body.size() <= linkframe::MaxBody));
      std::vector<std::uint8_t> body;
      if (linkframe::MessageToBody(message, body)) FUZZ_CHECK(body.size() <= linkframe::MaxBody);
    }
  }
  // Nothing is both taken and thrown away.
  FUZZ_CHECK(taken + decoder.Discarded() <= size - 1);

  // A raw 242-byte record from the program.
  if (size >= linkframe::MessageSize) {
    std::vector<std::uint8_t> body;
    if (linkframe::MessageToBody(data, body)) FUZZ_CHECK(body.size() <= linkframe::MaxBody);
  }
  return 0;
}
