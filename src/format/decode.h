// The two packed stream formats of the file library and their resumable
// decoders. A decoder knows nothing of files or media: it is handed slices of
// stored bytes and room for output, and keeps everything it needs between
// calls in a work area that the caller owns.
#pragma once

#include <cstddef>
#include <cstdint>

namespace format {

/// Packing type of a library file: the storage flags of its record AND 0xB8.
enum class PackingType : uint8_t { Stored = 0x88, Window = 0x90, Dictionary = 0xA0 };

constexpr size_t kDictionaryWorkAreaSize = 40214;
constexpr size_t kWindowWorkAreaSize = 9462;
/// One work area serves both decoders during an extraction.
constexpr size_t kExtractionWorkAreaSize = 40214;
/// Size of the input and output buffers of the extraction.
constexpr size_t kSliceSize = 4096;

/// Bytes of work area the decoder of a packing type needs (0 for stored files).
size_t WorkAreaSize(PackingType type);

/// Puts the initial state of the adaptive dictionary decoder into `work`
/// (kDictionaryWorkAreaSize bytes, any alignment).
void InitDictionaryDecoder(uint8_t* work);

/// Decodes the next slice of an adaptive dictionary stream.
/// in_count: on entry the bytes available at `in`, on return the bytes consumed.
/// out_room: on entry the room at `out`, on return the bytes produced.
/// last_slice: `in` holds the last stored bytes; running out of input in the
/// middle of a code then ends the stream instead of waiting for more.
/// Returns true when the end of the stream was reached. Any slicing of the input
/// and any output room give the same bytes; a call with room left consumes the
/// whole slice unless the stream ends in it.
bool DecodeDictionary(const uint8_t* in, size_t& in_count, uint8_t* out, size_t& out_room,
                      uint8_t* work, bool last_slice);

/// Puts the initial state of the sliding-window decoder into `work`
/// (kWindowWorkAreaSize bytes, any alignment).
void InitWindowDecoder(uint8_t* work);

/// Decodes the next slice of a sliding-window stream; the parameters are those
/// of DecodeDictionary. Also returns true at once, without output, when the
/// stream's header is invalid (more than 629 tree entries, fewer than 2, or an
/// entry width outside 1..10 bits), and when a damaged tree leads nowhere.
bool DecodeWindow(const uint8_t* in, size_t& in_count, uint8_t* out, size_t& out_room,
                  uint8_t* work, bool last_slice);

}  // namespace format
