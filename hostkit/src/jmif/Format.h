// Internal to jmif: the stored form of an object with its design.
//
//   magic     8 bytes  89 'J' 'M' 'I' 'F' 0D 0A 1A (the high byte and the line ends catch
//                      transfers that mangle binary files)
//   version   u32      kVersion
//   designs   u32      count, then each design in an order where a design comes after every
//                      design it names; the last one is the object's design:
//                        u32 name length, name as UTF-16LE code units,
//                        u32 item count, then per item: u32 code, u32 name length, name,
//                        and for codes 1 and 514 a u32 index of the nested design (earlier)
//   object    the object's data walked by its design, item by item:
//               double    8 bytes, the IEEE bits as they are
//               embedded  the embedded design's data, in place
//               list      u32 count, then every element's data
//               text      u32 length (kNullText for no text), then that many UTF-16LE units
//               contents  u64 size, then the bytes
//   checksum  u32      zlib crc32 of every byte before it
// Every integer is little-endian.
#ifndef HOSTKIT_JMIF_FORMAT_H
#define HOSTKIT_JMIF_FORMAT_H

#include <cstddef>
#include <cstdint>

namespace hk::mif::format {

inline constexpr unsigned char kMagic[8] = {0x89, 'J', 'M', 'I', 'F', 0x0D, 0x0A, 0x1A};
inline constexpr uint32_t kVersion = 1;
inline constexpr uint32_t kNullText = 0xFFFFFFFFu;
// A tree of more designs than this is not something a host makes; it bounds the work of a reader.
inline constexpr uint32_t kMaxDesigns = 256;
inline constexpr std::size_t kHeaderSize = 8 + 4;
inline constexpr std::size_t kChecksumSize = 4;
// Files beyond this are refused before they are read: no object of this kind comes near it.
inline constexpr int64_t kMaxFileSize = int64_t{1} << 30;

// The fewest bytes an item's data takes, so that a count can be checked before anything is made.
inline constexpr uint64_t kMinDouble = 8;
inline constexpr uint64_t kMinList = 4;
inline constexpr uint64_t kMinText = 4;
inline constexpr uint64_t kMinContents = 8;

} // namespace hk::mif::format

#endif
