// The child's directory searches (4Eh/4Fh) in its DTA, the DTA itself, and
// the parse of a name into an FCB (29h). A search's state stays in our own
// table: the reserved bytes of the DTA carry only the id that finds it again,
// so a program that moves or copies its DTA between calls goes on as DOS
// lets it, and a DTA that never held a search finds nothing.
#include <array>
#include <cstring>
#include <string>

#include "common/text.h"
#include "platform/child/dos_services.h"
#include "platform/drives.h"

namespace platform::child {
namespace {

// Where a search leaves its results in the DTA.
constexpr uint32_t kDtaDrive = 0x00;
constexpr uint32_t kDtaPattern = 0x01;  // 11 bytes, the name in FCB form
constexpr uint32_t kDtaMask = 0x0C;
constexpr uint32_t kDtaSearchId = 0x0D;
constexpr uint32_t kDtaCheck = 0x11;
constexpr uint32_t kDtaAttribute = 0x15;
constexpr uint32_t kDtaTime = 0x16;
constexpr uint32_t kDtaDate = 0x18;
constexpr uint32_t kDtaSize = 0x1A;
constexpr uint32_t kDtaName = 0x1E;  // 13 bytes, zero-ended
constexpr uint32_t kCheckMagic = 0x56444F53;
// Programs never tell DOS a search is over: the oldest are let go.
constexpr size_t kMaxSearches = 256;

uint32_t CheckOf(uint32_t id) {
  return (id * 2654435761u) ^ kCheckMagic;
}

void SetDword(ChildMemory& m, uint32_t linear, uint32_t value) {
  m.SetWord(linear, static_cast<uint16_t>(value));
  m.SetWord(linear + 2, static_cast<uint16_t>(value >> 16));
}

uint32_t Dword(const ChildMemory& m, uint32_t linear) {
  return m.Word(linear) | (uint32_t{m.Word(linear + 2)} << 16);
}

// The 11 bytes of a name in FCB form ("FOO     TXT"); a '*' fills its part
// with '?'.
std::string FcbName(std::string_view name) {
  std::string fcb(11, ' ');
  const size_t dot = name.find('.');
  auto fill = [&](std::string_view part, size_t at, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        std::fill(fcb.begin() + static_cast<long>(at + i),
                  fcb.begin() + static_cast<long>(at + width), '?');
        return;
      }
      fcb[at + i] = part[i];
    }
  };
  fill(name.substr(0, dot), 0, 8);
  if (dot != std::string_view::npos) fill(name.substr(dot + 1), 8, 3);
  return fcb;
}

void WriteMatch(ChildMemory& m, uint32_t dta, const SearchRecord& record) {
  m.SetByte(dta + kDtaAttribute, record.attr);
  m.SetWord(dta + kDtaTime, record.time);
  m.SetWord(dta + kDtaDate, record.date);
  SetDword(m, dta + kDtaSize, record.size);
  // The name field is 13 bytes: the name and the zeros after it.
  std::array<char, 13> name{};
  record.name.copy(name.data(), name.size() - 1);
  m.Write(dta + kDtaName, name.data(), name.size());
}

// A search with matches still to come is kept under a new id; one that
// gave its last match leaves id 0, which no search has.
void KeepSearch(ChildMemory& m, const ChildProcess& p, std::string_view pattern, uint8_t mask,
                const SearchRecord& record) {
  uint32_t id = 0;
  if (record.next < record.pending.size()) {
    id = DosServices.next_search_id++;
    if (DosServices.searches.size() >= kMaxSearches)
      DosServices.searches.erase(DosServices.searches.begin());
    DosServices.searches[id] = ActiveSearch{p.psp, record};
  }
  const uint32_t dta = p.dta;
  m.SetByte(dta + kDtaDrive, static_cast<uint8_t>(record.drive - 'A' + 1));
  const std::string last(pattern.substr(pattern.find_last_of("\\/:") + 1));
  const std::string fcb = FcbName(common::AsciiUpperCase(last));
  m.Write(dta + kDtaPattern, fcb.data(), fcb.size());
  m.SetByte(dta + kDtaMask, mask);
  SetDword(m, dta + kDtaSearchId, id);
  SetDword(m, dta + kDtaCheck, CheckOf(id));
}

void FindFirst(Regs& r, ChildMemory& m, const ChildProcess& p) {
  const std::optional<std::string> pattern = PathAt(m, r.ds, r.dx);
  if (!pattern) return r.Fail(kDosPathNotFound);
  const auto mask = static_cast<uint8_t>(r.cx);
  SearchRecord record;
  if (!DosFindFirst(*pattern, mask, record)) return r.Fail(record.dos_error);
  WriteMatch(m, p.dta, record);
  KeepSearch(m, p, *pattern, mask, record);
  r.ax = 0;
  r.Succeed();
}

void FindNext(Regs& r, ChildMemory& m, const ChildProcess& p) {
  const uint32_t id = Dword(m, p.dta + kDtaSearchId);
  auto it = DosServices.searches.find(id);
  if (Dword(m, p.dta + kDtaCheck) != CheckOf(id) || it == DosServices.searches.end()) {
    return r.Fail(kDosNoMoreFiles);
  }
  SearchRecord& record = it->second.record;
  if (!DosFindNext(record)) {
    const uint16_t error = record.dos_error;
    // A device error may be retried; a search that has run out is over.
    if (error != kDosFailOnInt24) DosServices.searches.erase(it);
    return r.Fail(error);
  }
  WriteMatch(m, p.dta, record);
  r.ax = 0;
  r.Succeed();
}

void SetDta(Regs& r, ChildProcess& p) {
  p.dta = Linear(r.ds, r.dx);
  DosServices.dta_pointers[p.psp] = DtaPointer{p.dta, r.ds, r.dx};
}

// 2Fh gives back the segment and offset 1Ah was given; the DTA the process
// started with is at PSP:80h.
void GetDta(Regs& r, const ChildProcess& p) {
  auto it = DosServices.dta_pointers.find(p.psp);
  if (it != DosServices.dta_pointers.end() && it->second.linear == p.dta) {
    r.es = it->second.segment;
    r.bx = it->second.offset;
  } else if (p.dta >= Linear(p.psp, 0) && p.dta - Linear(p.psp, 0) < 0x10000) {
    r.es = p.psp;
    r.bx = static_cast<uint16_t>(p.dta - Linear(p.psp, 0));
  } else {
    r.es = static_cast<uint16_t>(p.dta >> 4);
    r.bx = static_cast<uint16_t>(p.dta & 0x0F);
  }
}

// ---- 29h ----

bool IsFcbSeparator(uint8_t c) {
  return c != 0 && std::strchr(":.;,=+", c) != nullptr;
}

bool IsFcbTerminator(uint8_t c) {
  return c <= ' ' || std::strchr("./\\\"[]<>|:;,=+", c) != nullptr;
}

bool IsBlank(uint8_t c) {
  return c == ' ' || c == '\t';
}

// One part of the name (8 or 3 characters) into the FCB; true when it
// holds a wildcard. A part that is not there leaves the FCB as it was when
// `keep_when_missing`, else blanks it.
bool ParseFcbPart(const ChildMemory& m, uint16_t segment, uint16_t& offset, ChildMemory& out,
                  uint32_t at, size_t width, bool keep_when_missing) {
  std::string part;
  bool wild = false;
  bool star = false;
  for (uint8_t c = m.Byte(Linear(segment, offset)); !IsFcbTerminator(c);
       c = m.Byte(Linear(segment, ++offset))) {
    if (star || part.size() >= width) continue;
    c = static_cast<uint8_t>(common::UpperChar(static_cast<char>(c)));
    if (c == '*') {
      star = wild = true;
      part.resize(width, '?');
      continue;
    }
    wild |= c == '?';
    part.push_back(static_cast<char>(c));
  }
  if (part.empty() && keep_when_missing) return false;
  part.resize(width, ' ');
  out.Write(at, part.data(), width);
  return wild;
}

void ParseIntoFcb(Regs& r, ChildMemory& m) {
  const uint8_t options = r.al();
  uint16_t offset = r.si;
  auto at = [&] { return m.Byte(Linear(r.ds, offset)); };
  while (IsBlank(at())) ++offset;
  if ((options & 0x01) != 0 && IsFcbSeparator(at())) {
    ++offset;
    while (IsBlank(at())) ++offset;
  }
  const uint32_t fcb = Linear(r.es, r.di);
  uint8_t result = 0;
  const char letter = common::AsciiUpper(static_cast<char>(at()));
  if (letter >= 'A' && letter <= 'Z' &&
      m.Byte(Linear(r.ds, static_cast<uint16_t>(offset + 1))) == ':') {
    m.SetByte(fcb, static_cast<uint8_t>(letter - 'A' + 1));
    if (!IsDriveMapped(letter)) result = 0xFF;
    offset = static_cast<uint16_t>(offset + 2);
  } else if ((options & 0x02) == 0) {
    m.SetByte(fcb, 0);
  }
  bool wild = ParseFcbPart(m, r.ds, offset, m, fcb + 1, 8, (options & 0x04) != 0);
  if (at() == '.') {
    ++offset;
    wild |= ParseFcbPart(m, r.ds, offset, m, fcb + 9, 3, (options & 0x08) != 0);
  } else if ((options & 0x08) == 0) {
    m.Write(fcb + 9, "   ", 3);
  }
  if (result == 0 && wild) result = 1;
  r.set_al(result);
  r.si = offset;
}

}  // namespace

bool AnswerSearchCall(Regs& r, ChildMemory& m, ChildProcess& p) {
  switch (r.ah()) {
    case 0x1A:
      SetDta(r, p);
      return true;
    case 0x2F:
      GetDta(r, p);
      return true;
    case 0x29:
      ParseIntoFcb(r, m);
      return true;
    case 0x4E:
      FindFirst(r, m, p);
      return true;
    case 0x4F:
      FindNext(r, m, p);
      return true;
    default:
      return false;
  }
}

}  // namespace platform::child
