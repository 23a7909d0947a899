// Jet engine — byte access, the bottom of every layer. Jet stores integers little-endian except
// inside index entries, which are big-endian so that byte order equals key order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "data/jet/error.h"

namespace jet {

using Bytes = std::span<const uint8_t>;

inline uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Le24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16);
}
inline uint32_t Le32(const uint8_t* p) {
  return Le24(p) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Le64(const uint8_t* p) {
  return static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}
inline uint32_t Be24(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}
inline uint32_t Be32(const uint8_t* p) {
  return (Be24(p) << 8) | p[3];
}

inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutLe64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline double LeDouble(const uint8_t* p) {
  uint64_t bits = Le64(p);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
inline float LeFloat(const uint8_t* p) {
  uint32_t bits = Le32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Reads from a stream whose length came from the file itself, so every access is checked and a
// short stream is reported as corruption with `what` naming the structure.
class ByteReader {
 public:
  ByteReader(Bytes data, const char* what) : data_(data), what_(what) {}

  size_t size() const { return data_.size(); }
  size_t pos() const { return pos_; }
  void Seek(size_t pos) {
    Need(pos, 0);
    pos_ = pos;
  }
  void Skip(size_t n) {
    Need(pos_, n);
    pos_ += n;
  }
  const uint8_t* Take(size_t n) {
    Need(pos_, n);
    const uint8_t* p = data_.data() + pos_;
    pos_ += n;
    return p;
  }
  uint8_t U8() { return *Take(1); }
  uint16_t U16() { return Le16(Take(2)); }
  uint32_t U32() { return Le32(Take(4)); }

  const uint8_t* At(size_t pos, size_t n) const {
    Need(pos, n);
    return data_.data() + pos;
  }

 private:
  void Need(size_t pos, size_t n) const {
    if (pos > data_.size() || n > data_.size() - pos) {
      ThrowCorrupt(std::string(what_) + " is too short (" + std::to_string(data_.size()) +
                   " bytes, needed " + std::to_string(pos + n) + ")");
    }
  }

  Bytes data_;
  const char* what_;
  size_t pos_ = 0;
};

}  // namespace jet
