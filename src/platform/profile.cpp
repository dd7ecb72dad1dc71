/*
 * Holds the profile that describes the emulated PC, fills it from "key = value" settings and
 * answers from it what a program asks of the BIOS, DOS, the EMS driver and extended memory.
 * SetKeyIn handles the env., ioctl. and subst. families itself and finds other keys in the
 * KeyRules table, where a rule pairs a parser with the text form of its value. Settings are
 * applied to a copy that replaces Profile only on success, so a refused one changes nothing.
 * Answers are worked out from Profile at the time of the call, except the current video mode,
 * which lives in Screen and is set by StartMachineFromProfile once the settings are in place.
 */
#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

#include "common/excerpt.h"
#include "common/text.h"
#include "platform/host_options.h"
#include "platform/screen.h"

namespace platform {

MachineProfile Profile;

void ResetProfile() {
  Profile = MachineProfile{};
}

namespace {

// Extended memory begins here, directly above the first megabyte.
constexpr uint32_t kOneMegabyte = 0x100000;

// Also removes the carriage return of a line that ends in CR LF, which lets LoadProfileText split
// at the line feed alone. Text of nothing but blanks gives an empty string, since the second loop
// stops at first. The casts are needed because isspace is undefined for a negative char.
std::string Trim(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  return std::string(text.substr(first, last - first));
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

/// Upper case without blanks: "HGC Plus" and "hgcplus" compare equal.
std::string Squeezed(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\t') out += common::AsciiUpper(c);
  }
  return out;
}

// Writes value only on a match, so a rule can pass the profile's field directly.
bool ParseBool(std::string_view text, bool& value) {
  const std::string word = Lower(text);
  if (word == "yes" || word == "true" || word == "on" || word == "1") {
    value = true;
    return true;
  }
  if (word == "no" || word == "false" || word == "off" || word == "0") {
    value = false;
    return true;
  }
  return false;
}

// The whole text must be digits of the base: from_chars takes no leading blanks, sign or 0x for an
// unsigned number, and the test of end refuses what follows the digits, as in "12a". The number is
// read in 64 bits so that 4294967296 is compared with max and refused rather than cut to 0. Longer
// runs of digits that overflow even that fail through ec. On failure value stays as it was.
bool ParseDigits(std::string_view text, int base, uint32_t max, uint32_t& value) {
  if (text.empty()) return false;
  uint64_t number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number, base);
  if (ec != std::errc{} || end != text.data() + text.size() || number > max) return false;
  value = static_cast<uint32_t>(number);
  return true;
}

/// A decimal number, or hexadecimal written 0x.. or ..h.
bool ParseNumber(std::string_view text, uint32_t max, uint32_t& value) {
  const std::string word = Lower(text);
  // The size tests ask for at least one character beside the marker; a lone "0x" or "h" falls
  // through to the decimal reading and fails there. "0x1F" and "1Fh" both give 31, but "0x1Fh" is
  // refused, because h is no hexadecimal digit.
  if (word.size() > 2 && word.starts_with("0x")) return ParseDigits(word.substr(2), 16, max, value);
  if (word.size() > 1 && word.ends_with('h')) {
    return ParseDigits(word.substr(0, word.size() - 1), 16, max, value);
  }
  return ParseDigits(word, 10, max, value);
}

/// Always hexadecimal, with or without 0x or h ("FC", "0xFC", "FCh").
bool ParseHexByte(std::string_view text, uint8_t& value) {
  std::string word = Lower(text);
  // Both markers may be present here, unlike in ParseNumber: "0xFCh" loses first the prefix and
  // then the h. A plain "10" gives 16.
  if (word.starts_with("0x")) word = word.substr(2);
  if (word.size() > 1 && word.ends_with('h')) word.pop_back();
  uint32_t number = 0;
  if (!ParseDigits(word, 16, 0xFF, number)) return false;
  value = static_cast<uint8_t>(number);
  return true;
}

/// "6.22", "3.3" (minor 30, as DOS 3.3 reports it), "5" (5.0).
bool ParseDosVersion(std::string_view text, uint8_t& major, uint8_t& minor) {
  const size_t dot = text.find('.');
  uint32_t high = 0;
  uint32_t low = 0;
  // Without a point, dot is npos and substr takes the whole text as the major number.
  if (!ParseDigits(text.substr(0, dot), 10, 99, high) || high < 2) return false;
  if (dot != std::string_view::npos) {
    const std::string_view fraction = text.substr(dot + 1);
    if (fraction.empty() || fraction.size() > 2 || !ParseDigits(fraction, 10, 99, low))
      return false;
    // A single digit counts tens: "6.2" gives minor 20, as "6.20" does, while "6.02" gives 2. The
    // limit of two digits keeps the minor within 0..99 either way.
    if (fraction.size() == 1) low *= 10;
  }
  major = static_cast<uint8_t>(high);
  minor = static_cast<uint8_t>(low);
  return true;
}

/// "0" (no driver), "4.0", "3.2", "4": the BCD version byte.
bool ParseEmsVersion(std::string_view text, uint8_t& bcd) {
  // Handled before the general case because a major number of 0 is refused below: "0" means no
  // driver, but "0.5" is an error.
  if (text == "0") {
    bcd = 0;
    return true;
  }
  const size_t dot = text.find('.');
  uint32_t high = 0;
  uint32_t low = 0;
  if (!ParseDigits(text.substr(0, dot), 10, 9, high) || high == 0) return false;
  if (dot != std::string_view::npos && !ParseDigits(text.substr(dot + 1), 10, 9, low)) return false;
  // Both parts are at most 9, so each fits its own four bits: "3.2" gives 32h and "4" gives 40h.
  bcd = static_cast<uint8_t>(high << 4 | low);
  return true;
}

std::string YesNo(bool value) {
  return value ? "yes" : "no";
}

std::string HexByteText(uint8_t value) {
  static const char* digits = "0123456789ABCDEF";
  return {digits[value >> 4], digits[value & 15]};
}

// Writes the minor so that ParseDosVersion reads the same value back. Minor 3 becomes "3.03" for
// major 3, because "3.3" would return as 30; minor 0 is shortened to "0".
std::string DosVersionKeyText(uint8_t major, uint8_t minor) {
  std::string text = std::to_string(major) + ".";
  if (minor < 10)
    text += minor == 0 ? "0" : "0" + std::to_string(minor);
  else
    text += std::to_string(minor);
  return text;
}

// The reverse of ParseEmsVersion: 40h gives "4.0", and 0 gives "0" rather than "0.0", which the
// parser refuses.
std::string EmsVersionKeyText(uint8_t bcd) {
  if (bcd == 0) return "0";
  return std::to_string(bcd >> 4) + "." + std::to_string(bcd & 15);
}

bool IsMonoAdapter(VideoAdapter adapter) {
  return adapter == VideoAdapter::kMDA || adapter == VideoAdapter::kHGC ||
         adapter == VideoAdapter::kHGCPlus || adapter == VideoAdapter::kHerculesInColor;
}

// Mode 7 is the monochrome text mode and mode 3 the 80-column colour one. The profile is a
// parameter because the table's show functions work on the profile they are given, not on the
// global one.
uint8_t StartVideoModeOf(const MachineProfile& p) {
  return p.video_mode.value_or(IsMonoAdapter(p.video) ? 7 : 3);
}

bool ParseIoctl(std::string_view text, IoctlAnswer& answer) {
  const std::string word = Lower(text);
  if (word == "answers")
    answer = IoctlAnswer::kAnswers;
  else if (word == "remote_fails")
    answer = IoctlAnswer::kRemoteQueryFails;
  else if (word == "removable_fails")
    answer = IoctlAnswer::kRemovableQueryFails;
  else if (word == "fails")
    answer = IoctlAnswer::kBothFail;
  else
    return false;
  return true;
}

std::string IoctlText(IoctlAnswer answer) {
  switch (answer) {
    case IoctlAnswer::kAnswers:
      return "answers";
    case IoctlAnswer::kRemoteQueryFails:
      return "remote_fails";
    case IoctlAnswer::kRemovableQueryFails:
      return "removable_fails";
    case IoctlAnswer::kBothFail:
      return "fails";
  }
  return "answers";
}

// Commas count as blanks, so "64, 128", "64,128" and "64 128" are the same list, and empty text
// gives an empty one. Sizes are collected apart and moved over at the end, so that a bad item
// leaves the old list whole.
bool ParseKbList(std::string_view text, std::vector<uint16_t>& sizes) {
  std::vector<uint16_t> parsed;
  std::string item;
  std::string list(text);
  std::replace(list.begin(), list.end(), ',', ' ');
  std::istringstream words(list);
  while (words >> item) {
    uint32_t kb = 0;
    if (!ParseDigits(item, 10, 0xFFFF, kb)) return false;
    parsed.push_back(static_cast<uint16_t>(kb));
  }
  sizes = std::move(parsed);
  return true;
}

/// A key of the table: how to read a value into a profile and how to show it.
struct KeyRule {
  // Must be in lower case: FindRule lowers the key it is asked for but not this name.
  const char* name;
  const char* accepted;  // for the error message
  // A plain function pointer, so the lambdas in the table cannot capture anything. False means the
  // value was refused; SetKeyIn then builds the message from name and accepted.
  bool (*set)(MachineProfile& p, std::string_view value);
  std::string (*show)(const MachineProfile& p);
};

// The cast keeps the value only while max fits the type of Field, so a rule's limit and its
// field's type have to be changed together. The field is untouched when the number is refused.
template <typename Field>
bool SetNumber(Field& field, std::string_view value, uint32_t max) {
  uint32_t number = 0;
  if (!ParseNumber(value, max, number)) return false;
  field = static_cast<Field>(number);
  return true;
}

// Built at the first call and kept for the whole run, which is why FindRule may hand out pointers
// into it. The order here is also the order of ProfileKeyNames. A new key needs only a new entry,
// with a show text that its own set accepts again.
const std::vector<KeyRule>& KeyRules() {
  static const std::vector<KeyRule> rules = {
      {"cpu", "808X, 8018X, 80286 or 80386",
       [](MachineProfile& p, std::string_view v) {
         const std::string word = common::AsciiUpperCase(v);
         if (word == "808X")
           p.cpu = CpuClass::k808X;
         else if (word == "8018X")
           p.cpu = CpuClass::k8018X;
         else if (word == "80286")
           p.cpu = CpuClass::k80286;
         else if (word == "80386")
           p.cpu = CpuClass::k80386;
         else
           return false;
         return true;
       },
       [](const MachineProfile& p) { return std::string(CpuClassText(p.cpu)); }},
      {"video", "MDA, HGC, HGC Plus, Hercules InColor, CGA, MCGA, EGA, VGA or PGC",
       [](MachineProfile& p, std::string_view v) {
         const auto adapter = VideoAdapterByText(v);
         if (!adapter) return false;
         p.video = *adapter;
         return true;
       },
       [](const MachineProfile& p) { return std::string(VideoAdapterText(p.video)); }},
      {"mono_monitor", "yes or no",
       [](MachineProfile& p, std::string_view v) { return ParseBool(v, p.mono_monitor); },
       [](const MachineProfile& p) { return YesNo(p.mono_monitor); }},
      {"video_mode", "a BIOS video mode 0..255",
       [](MachineProfile& p, std::string_view v) {
         // The number goes through a local byte because video_mode is optional: it stays unset
         // when the value is bad, and StartVideoModeOf goes on choosing by adapter.
         uint8_t mode = 0;
         if (!SetNumber(mode, v, 0xFF)) return false;
         p.video_mode = mode;
         return true;
       },
       [](const MachineProfile& p) { return std::to_string(StartVideoModeOf(p)); }},
      {"coprocessor", "yes or no",
       [](MachineProfile& p, std::string_view v) { return ParseBool(v, p.coprocessor); },
       [](const MachineProfile& p) { return YesNo(p.coprocessor); }},
      {"floppies", "0..4",
       [](MachineProfile& p, std::string_view v) { return SetNumber(p.floppies, v, 4); },
       [](const MachineProfile& p) { return std::to_string(p.floppies); }},
      {"keyboard", "enhanced or standard",
       [](MachineProfile& p, std::string_view v) {
         const std::string word = Lower(v);
         if (word != "enhanced" && word != "standard") return false;
         p.enhanced_keyboard = word == "enhanced";
         return true;
       },
       [](const MachineProfile& p) {
         return std::string(p.enhanced_keyboard ? "enhanced" : "standard");
       }},
      {"dos_version", "major.minor from 2.0, such as 3.30 or 6.22",
       [](MachineProfile& p, std::string_view v) {
         return ParseDosVersion(v, p.dos_major, p.dos_minor);
       },
       [](const MachineProfile& p) { return DosVersionKeyText(p.dos_major, p.dos_minor); }},
      {"memory_kb", "0..65535",
       [](MachineProfile& p, std::string_view v) { return SetNumber(p.memory_kb, v, 0xFFFF); },
       [](const MachineProfile& p) { return std::to_string(p.memory_kb); }},
      {"free_memory", "bytes, 0..2147483647",
       [](MachineProfile& p, std::string_view v) {
         // The limit is the largest value a signed 32-bit number can hold.
         return SetNumber(p.free_memory, v, 0x7FFFFFFF);
       },
       [](const MachineProfile& p) { return std::to_string(p.free_memory); }},
      {"extended_kb", "0..65535",
       [](MachineProfile& p, std::string_view v) { return SetNumber(p.extended_kb, v, 0xFFFF); },
       [](const MachineProfile& p) { return std::to_string(p.extended_kb); }},
      {"machine_model", "a hexadecimal byte such as FC",
       [](MachineProfile& p, std::string_view v) { return ParseHexByte(v, p.machine_model); },
       [](const MachineProfile& p) { return HexByteText(p.machine_model); }},
      {"ems_version", "0 for none, or major.minor such as 4.0",
       [](MachineProfile& p, std::string_view v) { return ParseEmsVersion(v, p.ems_version_bcd); },
       [](const MachineProfile& p) { return EmsVersionKeyText(p.ems_version_bcd); }},
      {"ems_pages", "0..65535",
       [](MachineProfile& p, std::string_view v) { return SetNumber(p.ems_pages, v, 0xFFFF); },
       [](const MachineProfile& p) { return std::to_string(p.ems_pages); }},
      {"environment_size", "bytes, 0..32768",
       [](MachineProfile& p, std::string_view v) {
         return SetNumber(p.environment_size, v, 32768);
       },
       [](const MachineProfile& p) { return std::to_string(p.environment_size); }},
      {"microchannel", "yes or no",
       [](MachineProfile& p, std::string_view v) { return ParseBool(v, p.microchannel); },
       [](const MachineProfile& p) { return YesNo(p.microchannel); }},
      {"novell", "yes or no",
       [](MachineProfile& p, std::string_view v) { return ParseBool(v, p.novell); },
       [](const MachineProfile& p) { return YesNo(p.novell); }},
      {"ansi", "yes or no",
       [](MachineProfile& p, std::string_view v) { return ParseBool(v, p.ansi); },
       [](const MachineProfile& p) { return YesNo(p.ansi); }},
      {"command_processor", "yes or no",
       [](MachineProfile& p, std::string_view v) { return ParseBool(v, p.command_processor); },
       [](const MachineProfile& p) { return YesNo(p.command_processor); }},
      {"display_code", "auto, or a display combination code 0..255 (0: not supported)",
       [](MachineProfile& p, std::string_view v) {
         // Resetting the optional takes the override away, and BiosDisplayCombination derives the
         // code from the adapter and monitor again. That differs from "0", which is stored and
         // returned as code 0.
         if (Lower(v) == "auto") {
           p.display_code.reset();
           return true;
         }
         uint8_t code = 0;
         if (!SetNumber(code, v, 0xFF)) return false;
         p.display_code = code;
         return true;
       },
       [](const MachineProfile& p) {
         return p.display_code ? std::to_string(*p.display_code) : std::string("auto");
       }},
      {"ega_bios", "auto, yes or no",
       [](MachineProfile& p, std::string_view v) {
         if (Lower(v) == "auto") {
           p.ega_bios.reset();
           return true;
         }
         // Three states have to be kept apart: unset, yes and no. The local bool makes sure that a
         // refused word does not turn "auto" into one of the other two.
         bool answers = false;
         if (!ParseBool(v, answers)) return false;
         p.ega_bios = answers;
         return true;
       },
       [](const MachineProfile& p) { return p.ega_bios ? YesNo(*p.ega_bios) : "auto"; }},
      {"equipment_video", "auto or 0..3",
       [](MachineProfile& p, std::string_view v) {
         if (Lower(v) == "auto") {
           p.equipment_video.reset();
           return true;
         }
         uint8_t bits = 0;
         // At most 3, because the equipment word has two bits for this field.
         if (!SetNumber(bits, v, 3)) return false;
         p.equipment_video = bits;
         return true;
       },
       [](const MachineProfile& p) {
         return p.equipment_video ? std::to_string(*p.equipment_video) : std::string("auto");
       }},
      {"hercules_id", "auto, none or 0..7",
       [](MachineProfile& p, std::string_view v) {
         const std::string word = Lower(v);
         if (word == "auto")
           p.hercules_id = kAutoHercules;
         else if (word == "none")
           p.hercules_id = kNoHercules;
         else
           return SetNumber(p.hercules_id, v, 7);
         return true;
       },
       [](const MachineProfile& p) {
         if (p.hercules_id == kAutoHercules) return std::string("auto");
         if (p.hercules_id == kNoHercules) return std::string("none");
         return std::to_string(p.hercules_id);
       }},
      {"program_path", "the program's DOS path, such as A:\\VANTIDOR.EXE",
       [](MachineProfile& p, std::string_view v) {
         // Neither an empty path nor one of more than 80 characters is taken; the old path then
         // stays.
         if (v.empty() || v.size() > 80) return false;
         p.program_path = common::AsciiUpperCase(v);
         return true;
       },
       [](const MachineProfile& p) { return p.program_path; }},
      {"ems_fails", "yes or no",
       [](MachineProfile& p, std::string_view v) { return ParseBool(v, p.ems_fails); },
       [](const MachineProfile& p) { return YesNo(p.ems_fails); }},
      {"emm_ctrl", "yes or no",
       [](MachineProfile& p, std::string_view v) { return ParseBool(v, p.emm_ctrl); },
       [](const MachineProfile& p) { return YesNo(p.emm_ctrl); }},
      {"emm_ctrl_kb", "0..65535",
       [](MachineProfile& p, std::string_view v) { return SetNumber(p.emm_ctrl_kb, v, 0xFFFF); },
       [](const MachineProfile& p) { return std::to_string(p.emm_ctrl_kb); }},
      {"emm_ctrl_free_handle", "yes or no",
       [](MachineProfile& p, std::string_view v) { return ParseBool(v, p.emm_ctrl_free_handle); },
       [](const MachineProfile& p) { return YesNo(p.emm_ctrl_free_handle); }},
      {"vdisk", "RAM disk sizes in KB, such as 64, 128 (empty for none)",
       [](MachineProfile& p, std::string_view v) { return ParseKbList(v, p.vdisk_kb); },
       [](const MachineProfile& p) {
         std::string text;
         // Gives "64, 128" for two disks, which ParseKbList reads back, and empty text for none.
         for (uint16_t kb : p.vdisk_kb) text += (text.empty() ? "" : ", ") + std::to_string(kb);
         return text;
       }},
      {"environment_found", "yes or no",
       [](MachineProfile& p, std::string_view v) { return ParseBool(v, p.environment_found); },
       [](const MachineProfile& p) { return YesNo(p.environment_found); }},
  };
  return rules;
}

const KeyRule* FindRule(std::string_view key) {
  const std::string name = Lower(key);
  for (const KeyRule& rule : KeyRules()) {
    if (name == rule.name) return &rule;
  }
  return nullptr;
}

/// "ioctl.D" and the like (family "ioctl."): the drive index, or -1.
int DriveOfFamilyKey(std::string_view key, std::string_view family) {
  // Exactly one character may follow the family name. "ioctl.DD" therefore counts as no drive key;
  // SetKeyIn then looks it up in the table and reports it as unknown. Letters A to Z in either
  // case give 0 to 25.
  if (key.size() != family.size() + 1 || Lower(key.substr(0, family.size())) != family) return -1;
  const char letter = common::AsciiUpper(key.back());
  return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

bool IsEnvironmentKey(std::string_view key) {
  // Something must follow the point: a bare "env." is not taken as an environment key and ends as
  // an unknown key.
  return key.size() > 4 && Lower(key.substr(0, 4)) == "env.";
}

/// DOS SET rules: the name is kept in upper case, a new name goes to the end,
/// an empty value removes the variable.
bool SetEnvironment(MachineProfile& p, std::string_view raw_name, std::string_view value) {
  const std::string name = common::AsciiUpperCase(raw_name);
  // An equals sign in the name would make the entry ambiguous, because EnvironmentBlock joins name
  // and value with one.
  if (name.empty() || name.find('=') != std::string::npos) return false;
  auto& env = p.environment;
  auto found = std::find_if(env.begin(), env.end(), [&](const auto& e) { return e.first == name; });
  // Removing a name that is not set counts as success. Since empty values are never stored, a
  // variable that is found has a value.
  if (value.empty()) {
    if (found != env.end()) env.erase(found);
  } else if (found != env.end()) {
    found->second = std::string(value);
  } else {
    env.emplace_back(name, std::string(value));
  }
  return true;
}

// Tries the prefixed families first and the table last, and writes error only when it returns
// false. The callers pass trimmed text and a copy of Profile, and they drop the copy on failure.
bool SetKeyIn(MachineProfile& p, std::string_view key, std::string_view value, std::string& error) {
  if (IsEnvironmentKey(key)) {
    if (SetEnvironment(p, key.substr(4), value)) return true;
    error = "invalid environment name in \"" + common::Excerpt(key) + "\"";
    return false;
  }
  if (const int drive = DriveOfFamilyKey(key, "ioctl."); drive >= 0) {
    if (ParseIoctl(value, p.ioctl[static_cast<size_t>(drive)])) return true;
    error = "invalid value \"" + common::Excerpt(value) + "\" for " + common::Excerpt(key) +
            " (answers, remote_fails, removable_fails or fails)";
    return false;
  }
  if (const int drive = DriveOfFamilyKey(key, "subst."); drive >= 0) {
    const std::string word = common::AsciiUpperCase(value);
    if (word == "NONE") {
      // Zero stands for a drive that is not substituted; ProfileValueText shows it as "none".
      p.subst[static_cast<size_t>(drive)] = 0;
      return true;
    }
    if (word.size() == 1 && word[0] >= 'A' && word[0] <= 'Z') {
      p.subst[static_cast<size_t>(drive)] = word[0];
      return true;
    }
    error = "invalid value \"" + common::Excerpt(value) + "\" for " + common::Excerpt(key) +
            " (a drive letter or none)";
    return false;
  }
  const KeyRule* rule = FindRule(key);
  if (rule == nullptr) {
    error = "unknown machine profile key \"" + common::Excerpt(key) + "\"";
    return false;
  }
  if (!rule->set(p, value)) {
    error = "invalid value \"" + common::Excerpt(value) + "\" for " + rule->name + " (" +
            rule->accepted + ")";
    return false;
  }
  return true;
}

}  // namespace

bool SetProfileKey(std::string_view key, std::string_view value, std::string& error) {
  MachineProfile changed = Profile;
  // Trimming lets "cpu = 80286" work like "cpu=80286". It also means that an environment value
  // cannot keep blanks at its ends.
  if (!SetKeyIn(changed, Trim(key), Trim(value), error)) return false;
  Profile = std::move(changed);
  return true;
}

bool SetProfileValue(std::string_view setting, std::string& error) {
  // Splits at the first equals sign, so the value may hold more of them: "env.OPTS=a=b" sets OPTS
  // to "a=b".
  const size_t equals = setting.find('=');
  if (equals == std::string_view::npos) {
    error = "machine setting \"" + common::Excerpt(setting) + "\" is not KEY=VALUE";
    return false;
  }
  return SetProfileKey(setting.substr(0, equals), setting.substr(equals + 1), error);
}

bool LoadProfileText(std::string_view text, std::string_view origin, std::string& error) {
  // Starts from the current profile and not from the defaults, so a text changes only the keys it
  // names. Several texts can be loaded one over another, and within one text a later line for the
  // same key wins.
  MachineProfile changed = Profile;
  size_t line_number = 0;
  size_t start = 0;
  // A last line without a line feed is still read: end becomes the text's size, and start then
  // passes it, which ends the loop. Text that ends in a line feed gives one more, empty line,
  // which is skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    ++line_number;
    // Values may hold ';' (a PATH), so only whole-line comments exist.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // Errors read "origin:3: problem". Lines are counted from 1, with blank and comment lines
    // included, so the number matches what an editor shows.
    const std::string where = std::string(origin) + ":" + std::to_string(line_number) + ": ";
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      error = where + "expected \"key = value\", found \"" + common::Excerpt(line) + "\"";
      return false;
    }
    std::string problem;
    if (!SetKeyIn(changed, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), problem)) {
      error = where + problem;
      return false;
    }
  }
  // Reached only when all lines were accepted; an error in the last line drops the earlier ones
  // too.
  Profile = std::move(changed);
  return true;
}

bool LoadProfileFile(const std::string& path, std::string& error) {
  std::string text;
  if (!ReadHostOptionFile(path, "machine profile", text, error)) return false;
  return LoadProfileText(text, path, error);
}

std::optional<std::string> ProfileValueText(std::string_view key) {
  const std::string name = Trim(key);
  // A variable that is not set shows as empty text, not as nullopt, which is kept for a key the
  // profile does not know. The name has been trimmed, and EnvironmentValue ignores its case.
  if (IsEnvironmentKey(name)) return EnvironmentValue(name.substr(4)).value_or("");
  if (const int drive = DriveOfFamilyKey(name, "ioctl."); drive >= 0) {
    return IoctlText(Profile.ioctl[static_cast<size_t>(drive)]);
  }
  if (const int drive = DriveOfFamilyKey(name, "subst."); drive >= 0) {
    const char real = Profile.subst[static_cast<size_t>(drive)];
    return real == 0 ? std::string("none") : std::string(1, real);
  }
  const KeyRule* rule = FindRule(name);
  if (rule == nullptr) return std::nullopt;
  return rule->show(Profile);
}

const std::vector<std::string>& ProfileKeyNames() {
  // Collected once from the table. The env., ioctl. and subst. families are not listed, because
  // they have no rule there.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const KeyRule& rule : KeyRules()) list.emplace_back(rule.name);
    return list;
  }();
  return names;
}

// ---- typed getters ----------------------------------------------------------

std::string_view CpuClassText(CpuClass cpu) {
  switch (cpu) {
    case CpuClass::k808X:
      return "808X";
    case CpuClass::k8018X:
      return "8018X";
    case CpuClass::k80286:
      return "80286";
    case CpuClass::k80386:
      return "80386";
  }
  return "80386";
}

std::string_view VideoAdapterText(VideoAdapter adapter) {
  switch (adapter) {
    case VideoAdapter::kMDA:
      return "MDA";
    case VideoAdapter::kHGC:
      return "HGC";
    case VideoAdapter::kHGCPlus:
      return "HGC Plus";
    case VideoAdapter::kHerculesInColor:
      return "Hercules InColor";
    case VideoAdapter::kCGA:
      return "CGA";
    case VideoAdapter::kMCGA:
      return "MCGA";
    case VideoAdapter::kEGA:
      return "EGA";
    case VideoAdapter::kVGA:
      return "VGA";
    case VideoAdapter::kPGC:
      return "PGC";
  }
  return "VGA";
}

std::optional<VideoAdapter> VideoAdapterByText(std::string_view text) {
  const std::string wanted = Squeezed(text);
  // Relies on kPGC being the highest enumerator; an adapter added after it would not be found by
  // name. Blanks and case are ignored on both sides, so "hercules incolor" and "HerculesInColor"
  // both match.
  for (int i = 0; i <= static_cast<int>(VideoAdapter::kPGC); ++i) {
    const auto adapter = static_cast<VideoAdapter>(i);
    if (Squeezed(VideoAdapterText(adapter)) == wanted) return adapter;
  }
  return std::nullopt;
}

int DosVersionNumber() {
  // Version 6.22 gives 622 and 3.30 gives 330, so versions can be compared as plain numbers.
  return Profile.dos_major * 100 + Profile.dos_minor;
}

std::optional<std::string> EnvironmentValue(std::string_view name) {
  // Stored names are in upper case, as SetEnvironment keeps them, so only the name asked for has
  // to be converted.
  const std::string wanted = common::AsciiUpperCase(name);
  for (const auto& [key, value] : Profile.environment) {
    if (key == wanted) return value;
  }
  return std::nullopt;
}

std::string EnvironmentBlock() {
  // DOS layout: each "NAME=value" ends in a zero byte, and one more zero byte ends the block. With
  // A set to 1 the result is "A=1" and two zero bytes; without variables it is a single zero byte.
  std::string block;
  for (const auto& [key, value] : Profile.environment) {
    block += key;
    block += '=';
    block += value;
    block += '\0';
  }
  block += '\0';
  return block;
}

uint32_t EnvironmentBlockSize() {
  // Rounds up to whole 16-byte paragraphs, the unit of DOS memory: 100 gives 112, while 112 stays
  // 112.
  return (uint32_t{Profile.environment_size} + 15) / 16 * 16;
}

// ---- BIOS and DOS answers -----------------------------------------------------

uint16_t BiosEquipmentWord() {
  uint16_t word = 0;
  if (Profile.floppies > 0) {
    word |= 1;
    // Bits 6 and 7 hold the number of floppy drives less one, so they cannot express "none"; bit 0
    // says whether there are any. Four drives give 3 << 6, or C0h.
    word |= static_cast<uint16_t>((Profile.floppies - 1) & 3) << 6;
  }
  if (Profile.coprocessor) word |= 2;
  // Without an override, 3 means a monochrome adapter and 2 an 80-column colour one. Two floppies,
  // a coprocessor and a VGA give 1 + 40h + 2 + 20h = 63h.
  const uint8_t video = Profile.equipment_video.value_or(IsMonoAdapter(Profile.video) ? 3 : 2);
  word |= static_cast<uint16_t>(video & 3) << 4;
  return word;
}

uint8_t BiosKeyboardStatus96() {
  // Bit 4 of the BIOS keyboard status byte at 0040:0096 tells of an enhanced keyboard.
  return Profile.enhanced_keyboard ? 0x10 : 0x00;
}

uint8_t BiosDisplayCombination() {
  // A code set in the profile wins over the adapter, even if the two do not agree. Otherwise only
  // EGA, VGA and MCGA look at the monitor; the codes of the other adapters are fixed.
  if (Profile.display_code) return *Profile.display_code;
  const bool mono = Profile.mono_monitor;
  switch (Profile.video) {
    case VideoAdapter::kMDA:
    case VideoAdapter::kHGC:
    case VideoAdapter::kHGCPlus:
    case VideoAdapter::kHerculesInColor:
      return 1;
    case VideoAdapter::kCGA:
      return 2;
    case VideoAdapter::kEGA:
      return mono ? 5 : 4;
    case VideoAdapter::kPGC:
      return 6;
    case VideoAdapter::kVGA:
      return mono ? 7 : 8;
    case VideoAdapter::kMCGA:
      return mono ? 0x0B : 0x0C;
  }
  return 8;
}

bool BiosEgaInformationAnswers() {
  // The override also works against the adapter: "yes" makes the call answer on a CGA, and "no"
  // silences it on a VGA.
  return Profile.ega_bios.value_or(Profile.video == VideoAdapter::kEGA ||
                                   Profile.video == VideoAdapter::kVGA);
}

uint8_t HerculesStatusPort(uint32_t read_number) {
  int id = Profile.hercules_id;
  // Only "auto" looks at the adapter. A number from the profile is used even with an adapter that
  // is no Hercules card.
  if (id == kAutoHercules) {
    switch (Profile.video) {
      case VideoAdapter::kHGC:
        id = 0;
        break;
      case VideoAdapter::kHGCPlus:
        id = 1;
        break;
      case VideoAdapter::kHerculesInColor:
        id = 5;
        break;
      default:
        id = kNoHercules;
        break;
    }
  }
  // Without a Hercules card the port reads as a constant 0. The retrace bit must not flip in that
  // case, so this return comes before it is worked out.
  if (id == kNoHercules) return 0x00;
  // The retrace bit flips every 256 reads, well within the 32768 looked at.
  const int retrace = (read_number >> 8) & 1 ? 0x80 : 0x00;
  // The card's id goes into bits 4 to 6, below the retrace bit. An InColor card (id 5) reads 50h
  // at first and D0h from read 256 to 511.
  return static_cast<uint8_t>(retrace | (id & 7) << 4);
}

std::optional<uint8_t> BiosFeatureByte1() {
  // The PC, XT and PCjr BIOS lack the system configuration call.
  if (Profile.machine_model == 0xFF || Profile.machine_model == 0xFE ||
      Profile.machine_model == 0xFD) {
    return std::nullopt;
  }
  return static_cast<uint8_t>(Profile.microchannel ? 0x02 : 0x00);
}

uint8_t BiosVideoMode() {
  // Reads the live state and not the profile, so changes of Screen.video_mode after the start are
  // seen here.
  return Screen.video_mode;
}

uint8_t StartVideoMode() {
  return StartVideoModeOf(Profile);
}

// Call it after the profile is loaded: the mode is copied once, and a later change of the profile
// does not reach Screen.
void StartMachineFromProfile() {
  Screen.video_mode = StartVideoMode();
}

uint8_t NetworkShellPresenceAh() {
  return Profile.novell ? 0x00 : 0xEA;
}

bool EmsDriverPresent() {
  return Profile.ems_version_bcd != 0;
}

std::optional<uint8_t> EmsVersionCall() {
  // A driver can be present and still fail its calls: with ems_fails set, EmsDriverPresent stays
  // true while this call and the page count give nothing.
  if (!EmsDriverPresent() || Profile.ems_fails) return std::nullopt;
  return Profile.ems_version_bcd;
}

std::optional<uint16_t> EmsPageCountCall() {
  if (!EmsDriverPresent() || Profile.ems_fails) return std::nullopt;
  return Profile.ems_pages;
}

namespace {

// Stores the low byte first, as the PC's processors do. The caller makes sure that both bytes lie
// inside the string.
void PutWord(std::string& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

/// The blocks that lie in extended memory: an extended memory manager's
/// control block at 1 MB, or the chain of RAM disk headers from there.
std::vector<std::pair<uint32_t, std::string>> ExtendedMemoryBlocks() {
  std::vector<std::pair<uint32_t, std::string>> blocks;
  // The manager's block and the RAM disk headers both start at 1 MB, so only one kind can be
  // there; the manager wins, and vdisk_kb is then ignored.
  if (Profile.emm_ctrl) {
    std::string block(1024, '\0');
    block.replace(0, 18, "MICROSOFT EMM CTRL");
    PutWord(block, 0x34, Profile.emm_ctrl_kb);
    // 95 handle entries of 10 bytes from 44h; an entry in use has a nonzero
    // first double word. The last one is free when a handle is free.
    for (int entry = 0; entry < 95; ++entry) {
      // Entry 94 is the last of the 95. It starts at 44h + 940 = 3F0h and ends at byte 1018,
      // inside the 1024 bytes of the block.
      const bool free_entry = Profile.emm_ctrl_free_handle && entry == 94;
      if (!free_entry) block[0x44 + static_cast<size_t>(entry) * 10] = 1;
    }
    blocks.emplace_back(kOneMegabyte, std::move(block));
    return blocks;
  }
  uint32_t address = kOneMegabyte;
  // Only the headers are built, not the contents of the disks. Each header lies where its disk
  // begins, so the next one follows after the size of this disk.
  for (uint16_t kb : Profile.vdisk_kb) {
    std::string header(24, '\0');
    header.replace(0, 8, "\xEB\x1E\x90VDISK");
    // The two words sit where a DOS boot sector keeps its bytes per sector and its number of
    // sectors. A 64 KB disk has 128 sectors of 512 bytes, and the next header lies at 110000h.
    const uint16_t bytes_per_sector = kb == 0 ? 0 : 512;
    const uint16_t sectors = static_cast<uint16_t>(uint32_t{kb} * 2);
    PutWord(header, 11, bytes_per_sector);
    PutWord(header, 19, sectors);
    blocks.emplace_back(address, std::move(header));
    // A size of 0 leaves both words zero and ends the chain, so sizes listed after it are not
    // placed.
    if (kb == 0) break;
    address += uint32_t{kb} * 1024;
  }
  return blocks;
}

}  // namespace

std::string ReadExtendedMemory(uint32_t address, uint32_t count) {
  // Starts out as zeros, so addresses that no block covers read as 0. The result has count bytes
  // in each case.
  std::string bytes(count, '\0');
  // Worked out in 64 bits, because address + count can pass the end of a 32-bit number.
  const uint64_t read_end = uint64_t{address} + count;
  for (const auto& [start, block] : ExtendedMemoryBlocks()) {
    const uint64_t block_end = uint64_t{start} + block.size();
    const uint64_t from = std::max<uint64_t>(start, address);
    const uint64_t to = std::min(block_end, read_end);
    // Copies only where the block and the read overlap; without an overlap from is not below to,
    // and nothing is copied. Reading 5 bytes at 100003h with a RAM disk present gives "VDISK".
    for (uint64_t at = from; at < to; ++at) bytes[at - address] = block[at - start];
  }
  return bytes;
}

uint16_t CpuFlagsAfterDosCall() {
  const bool intel_8086_family = Profile.cpu == CpuClass::k808X || Profile.cpu == CpuClass::k8018X;
  // The 8086 family always shows bits 12 to 15 of the flags as set, which is how programs tell it
  // from later processors. Both values have the interrupt flag (200h) and bit 1, which always
  // reads as 1.
  return intel_8086_family ? 0xF202 : 0x0202;
}

uint16_t CpuShiftLeft(uint16_t value, uint8_t count) {
  // From the 80186 on, the processor uses only the low five bits of a count.
  const unsigned used = Profile.cpu == CpuClass::k808X ? count : count & 31u;
  // From 16 on, all bits of a word are shifted out. Testing for it also keeps large counts away
  // from the C++ shift, which is undefined from the width of int on. A count of 33 gives 0 on an
  // 808X, but shifts by 1 on the other classes.
  return used >= 16 ? 0 : static_cast<uint16_t>(value << used);
}

// What a program reads back after trying to set these flag bits, a common test of the processor.
// The 8086 family has bits 12 to 15 stuck at 1, an 80286 in real mode keeps them at 0, and an
// 80386 lets bits 12 to 14 be set, hence 7002h.
uint16_t CpuFlagsAfterSettingBits12To14() {
  switch (Profile.cpu) {
    case CpuClass::k808X:
    case CpuClass::k8018X:
      return 0xF002;
    case CpuClass::k80286:
      return 0x0002;
    case CpuClass::k80386:
      return 0x7002;
  }
  return 0x7002;
}

}  // namespace platform
