// One way to replace a file by a new one. The new file is written in full
// beside the file it replaces, then put in place under that name in one
// step, or discarded: at every moment the old or the new file stands under
// the name, and a failure leaves the old one as it was. Where the drive can,
// the new file has no name at all until it is put in place, so not even a
// process killed half-way leaves it behind; elsewhere it is a named new file
// in the same directory, the first free name of the caller's series.
//
// What the callers decide themselves: whether the target is there (its room
// then counts as free, FreeTargetRoom), whether a read-only target is
// replaced, the prefix and counter of the names, the fatal error a failure
// of each step reports, and the date, time and attributes of the new file.
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/guarded.h"
#include "platform/dosfs.h"

namespace dos {

/// A new file being written to replace another. While it is pending (made,
/// and neither put in place nor discarded), its end discards it without a
/// question, so the unwinding of a run's end removes it too.
struct Replacement {
  DosFile file;  // the caller writes and stamps it through this; no name while it has none
  bool pending = false;

  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement();
};

/// Makes the new file that is to replace the file at `target`, open for
/// reading and writing, in 1-byte records: one without a name where the
/// drive can make one, else `name_prefix` + four digits of `name_counter` +
/// ".$$$" beside the target, the first free name from the counter on (the
/// counter moves past the names that are taken, never past the one made).
/// When no new file can be made (the guarded create asked its questions) or
/// no name of the series is free, the run ends with the fatal error
/// `failure`, nothing pending.
void BeginReplacement(Replacement& replacement, std::string_view target,
                      std::string_view name_prefix, uint16_t& name_counter,
                      std::string_view failure);

/// From now until the new file is put in place or discarded, the room of the
/// file at `target` counts as free on a drive with a configured free size,
/// as DOS frees a file's room when it is created anew over it.
void FreeTargetRoom(const Replacement& replacement, std::string_view target);

/// Puts the complete new file under `target` in one step, replacing the file
/// there (a read-only one only with kReplace), then closes it; each with the
/// questions of the guarded call. Putting it in place stands for the create
/// of the target: when it fails, the run ends with the fatal error
/// `failure` (the old file stands, the new one is discarded as the run's end
/// unwinds); when the close fails, with `closing_failure`.
void CommitReplacement(Replacement& replacement, std::string_view target,
                       platform::ReadOnlyTarget read_only, std::string_view failure,
                       std::string_view closing_failure);

/// Closes and removes a pending new file with no question asked, and leaves
/// nothing pending. False when the file could not be removed; true when it
/// was, or nothing was pending.
bool AbandonReplacement(Replacement& replacement);

}  // namespace dos
