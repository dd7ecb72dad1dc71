/*
 * Gathers text frames of the emulated screen, and lines for beeps, in one memory buffer and passes
 * them to a file in large pieces. The writers share the Transcript state: each appends to its
 * buffer, then MaybeFlush empties it once it reaches the threshold. OpenTranscript has to come
 * first; before it, and after EndTranscript, the writers return at once. The first write error is
 * kept and stops further output, and TranscriptWritten reports it after the run.
 */
#include "platform/transcript.h"

#include <cerrno>
#include <cstring>

#include "common/cp437.h"

namespace platform {

TranscriptState Transcript;

namespace {

// Written out once this much has gathered; a frame is about 6 KB.
constexpr size_t kFlushThreshold = 1 << 20;

void AppendNumber(std::string& out, long long value) {
  out += std::to_string(value);
}

void NoteWriteError(int error_number) {
  // Only the first failure is kept, so a later one, such as that of the close, can't hide the
  // cause.
  if (Transcript.write_error.empty())
    Transcript.write_error = error_number != 0 ? std::strerror(error_number) : "write error";
}

void MaybeFlush() {
  if (Transcript.buffer.size() >= kFlushThreshold) FlushTranscript();
}

}  // namespace

void TranscriptState::Reset() {
  if (file != nullptr) {
    // The flush comes before fclose, which knows nothing of the bytes in our own buffer; the
    // assignment below then discards them.
    FlushTranscript();
    std::fclose(file);
  }
  *this = TranscriptState{};
}

void AppendFrame(std::string& out, const ScreenState& screen, int number, std::string_view kind,
                 bool attributes) {
  out += "=== frame ";
  AppendNumber(out, number);
  out += ": ";
  out += kind;
  out += '\n';
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      out += common::Cp437Utf8(
          screen.cells[static_cast<size_t>(row) * kScreenCols + static_cast<size_t>(col)].ch);
    }
    out += '\n';
  }
  if (!attributes) return;
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "--- attributes\n";
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      const uint8_t attr =
          screen.cells[static_cast<size_t>(row) * kScreenCols + static_cast<size_t>(col)].attr;
      // High half first: an attribute of 0x1F becomes "1F".
      out += kHex[attr >> 4];
      out += kHex[attr & 0x0F];
    }
    out += '\n';
  }
}

bool OpenTranscript(const std::string& path, bool attributes, std::string& error) {
  Transcript.Reset();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = "cannot write the screen log " + path + ": " + std::strerror(errno);
    return false;
  }
  Transcript.file = file;
  Transcript.path = path;
  Transcript.attributes = attributes;
  // A flush is tested only after an append, so the buffer can pass the threshold by one frame.
  // With attributes that is about 10 KB (25 rows of up to 241 bytes and 25 of 161), which the
  // extra 16 KB holds without a reallocation.
  Transcript.buffer.reserve(kFlushThreshold + 16 * 1024);
  return true;
}

bool TranscriptActive() {
  return Transcript.file != nullptr && !Transcript.ended;
}

void WriteTranscriptFrame(std::string_view kind) {
  if (!TranscriptActive()) return;
  AppendFrame(Transcript.buffer, Screen, ++Transcript.frames, kind, Transcript.attributes);
  MaybeFlush();
}

void WriteTranscriptBeep(int hz, int ms) {
  if (!TranscriptActive()) return;
  Transcript.buffer += "=== beep ";
  AppendNumber(Transcript.buffer, hz);
  Transcript.buffer += ' ';
  AppendNumber(Transcript.buffer, ms);
  Transcript.buffer += '\n';
  MaybeFlush();
}

void EndTranscript() {
  if (!TranscriptActive()) return;
  // This has to precede setting `ended`, after which WriteTranscriptFrame does nothing.
  WriteTranscriptFrame("end");
  Transcript.ended = true;
  FlushTranscript();
  // A file system may report a failed write only when the file is closed.
  if (std::fclose(Transcript.file) != 0) NoteWriteError(errno);
  Transcript.file = nullptr;
}

void FlushTranscript() {
  if (Transcript.file == nullptr || Transcript.buffer.empty()) return;
  if (Transcript.write_error.empty()) {
    // Cleared so that a short write that sets no errno is reported as "write error" and not with a
    // stale code.
    errno = 0;
    const size_t written =
        std::fwrite(Transcript.buffer.data(), 1, Transcript.buffer.size(), Transcript.file);
    if (written != Transcript.buffer.size() || std::fflush(Transcript.file) != 0)
      NoteWriteError(errno);
  }
  // Emptied after a failure too, or the buffer would grow for the rest of the run.
  Transcript.buffer.clear();
}

bool TranscriptWritten(std::string& error) {
  if (Transcript.write_error.empty()) return true;
  error = "cannot write the screen log " + Transcript.path + ": " + Transcript.write_error;
  return false;
}

}  // namespace platform
