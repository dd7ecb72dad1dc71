/*
 * Rings the front end's bell as a tone starts, then counts and logs it when it ends, with Sound
 * holding the tone in between.
 */
#include "platform/sound.h"

#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/transcript.h"

namespace platform {

SoundState Sound;

void SoundState::Reset() {
  *this = SoundState{};
}

void Beep(int hz, int ms) {
  ToneOn(hz);
  if (ms > 0) Delay(static_cast<uint32_t>(ms));
  ++Sound.beeps;
  // Cleared directly, since ToneOff would count and log this beep a second time.
  Sound.tone_on = false;
  WriteTranscriptBeep(hz, ms < 0 ? 0 : ms);
}

void ToneOn(int hz) {
  Sound.tone_on = true;
  Sound.tone_hz = hz;
  Sound.tone_started_ms = NowMs();
  CurrentFrontEnd().bell();
}

void ToneOff() {
  // A repeated ToneOff, or one after Beep, logs nothing.
  if (!Sound.tone_on) return;
  Sound.tone_on = false;
  ++Sound.beeps;
  WriteTranscriptBeep(Sound.tone_hz, static_cast<int>(NowMs() - Sound.tone_started_ms));
}

}  // namespace platform
