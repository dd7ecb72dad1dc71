// Time. In the terminal, delays are real; headless runs keep a virtual clock
// that a delay advances at no cost, so waits of the installer take no time in
// tests.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

struct ClockState {
  bool virtual_time = true;    // headless; the terminal front end turns it off
  uint64_t virtual_ms = 0;     // the virtual clock's reading
  uint64_t real_start_ns = 0;  // steady clock at start, for real time

  void Reset();  // virtual time at 0
};

extern ClockState Clock;

/// Milliseconds since the run started (virtual or real).
uint64_t NowMs();
/// Waits ms milliseconds: the screen is brought up to date first in the
/// terminal; headless, only the virtual clock moves.
void Delay(uint32_t ms);
/// Switches to real time (the terminal front end) or back to virtual time.
void UseRealTime(bool real);

// The host's calendar time in DOS terms, in the host's time zone: the times
// of files on a drive and the stamps DOS gives them.

/// Packs a host time (seconds since the epoch) into DOS date and time words
/// in local time, seconds in 2-second steps; clamped to 1980..2107.
void HostTimeToDos(int64_t seconds, uint16_t& date, uint16_t& time);
/// The host time of DOS date and time words in local time; empty for a stamp
/// that names no time of day (month 13, hour 24, ...).
std::optional<int64_t> DosTimeToHost(uint16_t date, uint16_t time);

}  // namespace platform
