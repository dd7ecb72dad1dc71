// The PC speaker: a tone of a given pitch for a given time. Each beep is
// logged in the screen transcript; in the terminal it rings the bell.
#pragma once

#include <cstdint>

namespace platform {

/// The BIOS bell that console output of BEL (07h) sounds.
constexpr int kBellHz = 896;
constexpr int kBellMs = 250;

struct SoundState {
  bool tone_on = false;
  int tone_hz = 0;
  uint64_t tone_started_ms = 0;
  int beeps = 0;  // beeps sounded in this run

  void Reset();
};

extern SoundState Sound;

/// Sounds hz for ms milliseconds (the wait is a Delay: virtual when headless).
void Beep(int hz, int ms);
/// The tone switched on and off separately; ToneOff logs the beep with the
/// time that passed since ToneOn.
void ToneOn(int hz);
void ToneOff();

}  // namespace platform
