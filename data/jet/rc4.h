// Jet engine — RC4 stream cipher. Jet uses it twice: to mask the header of page 0 with a fixed
// key, and to encode whole pages of "encoded" databases with a per-page key. It is not used for
// secrecy here, only to undo (and later redo) that masking.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace jet {

class Rc4 {
 public:
  explicit Rc4(std::span<const uint8_t> key);

  // XORs the next data.size() keystream bytes into data (the same call encodes and decodes).
  void Apply(std::span<uint8_t> data);

 private:
  std::array<uint8_t, 256> state_;
  uint8_t i_ = 0;
  uint8_t j_ = 0;
};

}  // namespace jet
