// The screen transcript (--screen-log FILE): one frame each time the installer
// waits for a key and one final frame, each a line "=== frame N: KIND" and the
// 25 screen rows as exactly 80 characters of UTF-8; with --screen-attrs a line
// "--- attributes" and 25 rows of 160 upper-case hex digits follow. Beeps are
// logged as "=== beep HZ MS" where they happen. Output is buffered.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace platform {

struct TranscriptState {
  std::FILE* file = nullptr;  // nullptr: no transcript
  std::string path;
  bool attributes = false;
  int frames = 0;  // frames written so far
  bool ended = false;
  std::string buffer;  // written out in large pieces
  /// Why the file could not be written, once a write or the close failed:
  /// nothing more is written, and the run ends with the problem reported.
  std::string write_error;

  void Reset();  // closes the file if open (flushing it)
};

extern TranscriptState Transcript;

/// Starts a transcript into path (created or truncated). False with a
/// message when the file cannot be created.
bool OpenTranscript(const std::string& path, bool attributes, std::string& error);
bool TranscriptActive();

/// Appends the frame for the screen as it is now (kind "key" or "end").
void WriteTranscriptFrame(std::string_view kind);
/// Appends "=== beep HZ MS".
void WriteTranscriptBeep(int hz, int ms);
/// Writes the final frame (once; later calls do nothing), flushes and closes.
void EndTranscript();
/// Writes out what is buffered.
void FlushTranscript();
/// False with "cannot write the screen log PATH: <why>" when a write or the
/// close of the transcript failed (a full disk, say).
bool TranscriptWritten(std::string& error);

/// One frame as text, with its trailing line end: the transcript's format.
void AppendFrame(std::string& out, const ScreenState& screen, int number, std::string_view kind,
                 bool attributes);

}  // namespace platform
