// Memory, processes' blocks and what a program start puts in them: the
// chain of memory blocks in the first 640 KB, the vectors, the PSP, the
// environment's copy, and .COM and MZ .EXE files loaded from the drives.
#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "platform/child/machine.h"
#include "platform/dosfs.h"
#include "platform/profile.h"

namespace platform::child {
namespace {

// Guest memory reached here is the one array in Core, and the chain of block headers lives inside
// it, so a running program can change the chain between calls and each lookup walks it afresh.
// LoadProgram ties the parts together: it reads and checks the file, allocates the environment and
// then the program's block, builds the PSP from the current vectors, copies and relocates the
// image, and fills in the start registers. SetUpArena must have written the chain before anything
// is allocated.
ChildMemory& Mem() {
  return Core.memory;
}

}  // namespace

namespace {
// ---- memory blocks -------------------------------------------------------------

struct Mcb {
  // 'M' means another block follows, 'Z' marks the last; owner 0 means free. The size counts
  // 16-byte paragraphs without the header's own, so the next header is at segment + size + 1.
  uint8_t type = 0;
  uint16_t owner = 0;
  uint16_t size = 0;
  bool valid() const { return type == 'M' || type == 'Z'; }
};

Mcb ReadMcb(uint16_t segment) {
  const uint32_t at = Linear(segment, 0);
  return {Mem().Byte(at), Mem().Word(at + 1), Mem().Word(at + 3)};
}

// Touches just the first five bytes, so a name stored at offset 8 survives a change of owner or
// size.
void WriteMcb(uint16_t segment, const Mcb& block) {
  const uint32_t at = Linear(segment, 0);
  uint8_t* bytes = Mem().At(at);
  bytes[0] = block.type;
  bytes[1] = static_cast<uint8_t>(block.owner);
  bytes[2] = static_cast<uint8_t>(block.owner >> 8);
  bytes[3] = static_cast<uint8_t>(block.size);
  bytes[4] = static_cast<uint8_t>(block.size >> 8);
}

// Takes the file's base name: "C:\GAMES\SETUP.EXE" gives "SETUP". Without a separator find_last_of
// returns npos, and npos + 1 wraps to 0, which keeps the whole string.
void NameMcb(uint16_t segment, std::string_view dos_path) {
  std::string name(dos_path.substr(dos_path.find_last_of("\\:/") + 1));
  name = name.substr(0, name.find('.'));
  // Eight bytes, padded with zeros; a name of eight has no end mark.
  name.resize(8, '\0');
  Mem().Write(Linear(segment, 8), name.data(), 8);
}
}  // namespace

uint16_t MemoryTop() {
  // A kilobyte is 64 paragraphs: 640 KB gives segment 0xA000, and the lower bound of 64 KB gives
  // 0x1000.
  return static_cast<uint16_t>(std::clamp<uint32_t>(Profile.memory_kb, 64, 640) * 64);
}

// The installer holds the memory below the block its child sees; the free
// block is as large as the profile says the installer's largest is.
void SetUpArena() {
  const uint16_t top = MemoryTop();
  // The 0x12 paragraphs set aside are two headers and the 0x10 of the installer's PSP. With 640 KB
  // the room is 0x9EEE; a free block that large has its header at 0x111 and leaves the installer's
  // block exactly 0x10 paragraphs.
  const uint32_t room = top - kFirstMcb - 0x12;
  const auto free_paragraphs = static_cast<uint16_t>(std::min(Profile.free_memory / 16, room));
  const auto free_mcb = static_cast<uint16_t>(top - free_paragraphs - 1);
  WriteMcb(kFirstMcb, {'M', kInstallerPsp, static_cast<uint16_t>(free_mcb - kFirstMcb - 1)});
  NameMcb(kFirstMcb, Profile.program_path);
  WriteMcb(free_mcb, {'Z', 0, free_paragraphs});
}
namespace {

// Walks the chain, joining free neighbours; calls `visit` with each block
// until it returns true. False when the chain is broken.
template <typename Visit>
bool WalkChain(Visit visit) {
  // Kept in 32 bits so that a damaged size carries the sum past 0xFFFF, where the check at the
  // loop's end sees it, instead of wrapping round to low memory.
  uint32_t segment = kFirstMcb;
  for (int guard = 0; guard < 0x10000; ++guard) {
    Mcb block = ReadMcb(static_cast<uint16_t>(segment));
    if (!block.valid()) return false;
    if (block.owner == 0) {
      while (block.type == 'M') {
        const uint32_t next = segment + block.size + 1;
        const Mcb following = ReadMcb(static_cast<uint16_t>(next));
        if (next >= 0xA000 + 1 || !following.valid() || following.owner != 0) break;
        // The swallowed header becomes part of the block, hence the 1: free blocks of 0x10 and
        // 0x20 join to 0x31. Taking over the neighbour's type keeps the end mark when the last
        // block is absorbed.
        block.size = static_cast<uint16_t>(block.size + following.size + 1);
        block.type = following.type;
      }
      // The join is written back to memory, so even a walk that merely looks something up can make
      // a header vanish from the chain.
      WriteMcb(static_cast<uint16_t>(segment), block);
    }
    // True also covers a visitor that stopped early, so callers keep what they found in their
    // captured variables.
    if (visit(static_cast<uint16_t>(segment), block)) return true;
    if (block.type == 'Z') return true;
    segment += block.size + 1u;
    if (segment >= 0xFFFF) return false;
  }
  return false;
}

// Splits `block` at `segment` to `paragraphs`, the rest a free block.
void SplitBlock(uint16_t segment, Mcb block, uint16_t paragraphs, uint16_t owner) {
  // The block must hold at least `paragraphs`; both callers check that first. Cutting 0x40 from a
  // block of 0x100 puts the free header at segment + 0x41 with size 0xBF. The rest is written
  // first because it inherits the original type, and with it a possible end mark. One spare
  // paragraph becomes a free block of size 0.
  if (block.size > paragraphs) {
    WriteMcb(static_cast<uint16_t>(segment + paragraphs + 1),
             {block.type, 0, static_cast<uint16_t>(block.size - paragraphs - 1)});
    block.type = 'M';
  }
  block.size = paragraphs;
  block.owner = owner;
  WriteMcb(segment, block);
}

uint16_t LargestFree() {
  uint16_t largest = 0;
  WalkChain([&](uint16_t, const Mcb& block) {
    if (block.owner == 0) largest = std::max(largest, block.size);
    return false;
  });
  return largest;
}
}  // namespace

// First fit, or best or last fit as strategy 58h asked.
uint16_t Allocate(uint16_t paragraphs, uint16_t owner, uint16_t& error, uint16_t& largest) {
  largest = 0;
  // Zero can stand for "none yet" because the chain starts at kFirstMcb and rises from there.
  uint16_t chosen = 0;
  Mcb chosen_block;
  const bool ok = WalkChain([&](uint16_t segment, const Mcb& block) {
    if (block.owner != 0) return false;
    largest = std::max(largest, block.size);
    if (block.size < paragraphs) return false;
    const uint8_t fit = Core.allocation_strategy & 3;
    // With free blocks of 0x80, 0x20 and 0x30 and a request for 0x20, first fit takes the 0x80,
    // best fit the 0x20 and last fit the 0x30. The strict comparison lets the lower of two equal
    // blocks win.
    if (chosen == 0 || fit == 2 || (fit == 1 && block.size < chosen_block.size)) {
      chosen = segment;
      chosen_block = block;
    }
    // First fit ends the walk here, so `largest` covers the blocks up to the chosen one; when
    // nothing fits, the whole chain has been seen.
    return fit == 0;
  });
  if (!ok) {
    error = kDosMcbDestroyed;
    return 0;
  }
  if (chosen == 0) {
    error = kDosNoMemory;
    return 0;
  }
  SplitBlock(chosen, chosen_block, paragraphs, owner);
  error = 0;
  // Callers get the segment after the header; FreeBlock and ResizeBlock subtract the 1 again.
  return static_cast<uint16_t>(chosen + 1);
}
namespace {

// Accepts a segment only if a header of the chain lies directly below it. The walk joins free
// neighbours first, so a free block that was swallowed no longer counts.
bool IsBlock(uint16_t block_segment) {
  bool found = false;
  WalkChain([&](uint16_t segment, const Mcb&) { return found = segment + 1 == block_segment; });
  return found;
}
}  // namespace

uint16_t FreeBlock(uint16_t block_segment) {
  if (!IsBlock(block_segment)) return kDosBadBlock;
  Mcb block = ReadMcb(static_cast<uint16_t>(block_segment - 1));
  // Just the owner changes; the next walk of the chain joins the block with free neighbours.
  block.owner = 0;
  WriteMcb(static_cast<uint16_t>(block_segment - 1), block);
  return 0;
}

uint16_t ResizeBlock(uint16_t block_segment, uint16_t paragraphs, uint16_t& most) {
  most = 0;
  if (!IsBlock(block_segment)) return kDosBadBlock;
  const auto segment = static_cast<uint16_t>(block_segment - 1);
  // Read after IsBlock, whose walk may have rewritten headers.
  Mcb block = ReadMcb(segment);
  // The block and the free blocks after it, as one.
  Mcb joined = block;
  while (joined.type == 'M') {
    const uint32_t next = segment + joined.size + 1u;
    const Mcb following = ReadMcb(static_cast<uint16_t>(next));
    if (!following.valid() || following.owner != 0) break;
    // The joining happens in a local copy, so a request that turns out too large leaves the chain
    // as it was. A block of 0x20 followed by a free one of 0x30 could grow to 0x51. The block
    // grows in place and is never moved.
    joined.size = static_cast<uint16_t>(joined.size + following.size + 1);
    joined.type = following.type;
  }
  most = joined.size;
  if (paragraphs > joined.size) return kDosNoMemory;
  SplitBlock(segment, joined, paragraphs, block.owner);
  return 0;
}

void FreeBlocksOf(uint16_t psp) {
  WalkChain([&](uint16_t segment, const Mcb& block) {
    // Rewriting the header during the walk is harmless: the type and size stay, and WalkChain
    // steps on with its own copy.
    if (block.owner == psp) WriteMcb(segment, {block.type, 0, block.size});
    return false;
  });
}

// ---- the PSP and the environment ------------------------------------------------------

uint32_t Vector(uint8_t n) {
  // Each vector takes four bytes from address 0, offset first and segment second: 21h has its
  // offset at 0x84 and its segment at 0x86.
  return Mem().Word(n * 4u) | (static_cast<uint32_t>(Mem().Word(n * 4u + 2)) << 16);
}
void SetVector(uint8_t n, uint32_t far_pointer) {
  Mem().SetWord(n * 4u, static_cast<uint16_t>(far_pointer));
  Mem().SetWord(n * 4u + 2, static_cast<uint16_t>(far_pointer >> 16));
}
namespace {

void WriteBlankFcb(uint32_t at) {
  // Drive 0 and eleven spaces: an empty name of eight and an empty extension of three.
  Mem().SetByte(at, 0);
  for (uint32_t i = 1; i <= 11; ++i) Mem().SetByte(at + i, ' ');
}
}  // namespace

// Call this while vectors 22h to 24h still hold what the parent should get back, since they are
// saved here. `top` is the first segment past the program's block.
void BuildPsp(uint16_t psp, uint16_t top, uint16_t parent, uint16_t environment,
              std::string_view tail) {
  const uint32_t at = Linear(psp, 0);
  std::memset(Mem().At(at), 0, 0x100);
  Mem().SetByte(at, 0xCD);  // INT 20h
  Mem().SetByte(at + 1, 0x20);
  Mem().SetWord(at + 2, top);
  Mem().SetByte(at + 5, 0x9A);  // the CP/M entry's far call
  // Saves 22h, 23h and 24h at offsets 0x0A, 0x0E and 0x12; RunChild restores the vectors from
  // these same places when the program ends.
  for (uint8_t i = 0; i < 3; ++i) {
    const uint32_t v = Vector(static_cast<uint8_t>(0x22 + i));
    Mem().SetWord(at + 0x0A + i * 4u, static_cast<uint16_t>(v));
    Mem().SetWord(at + 0x0C + i * 4u, static_cast<uint16_t>(v >> 16));
  }
  Mem().SetWord(at + 0x16, parent);
  const uint8_t standard[20] = {0,    1,    2,    3,    4,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Mem().Write(at + 0x18, standard, sizeof standard);
  Mem().SetWord(at + 0x2C, environment);
  // The handle table's length and the far pointer to it, psp:0018, where the 20 bytes were just
  // written.
  Mem().SetWord(at + 0x32, 20);
  Mem().SetWord(at + 0x34, 0x18);
  Mem().SetWord(at + 0x36, psp);
  Mem().SetWord(at + 0x38, 0xFFFF);
  Mem().SetWord(at + 0x3A, 0xFFFF);
  Mem().SetByte(at + 0x40, Profile.dos_major);
  Mem().SetByte(at + 0x41, Profile.dos_minor);
  const uint8_t call_dos[3] = {0xCD, 0x21, 0xCB};  // INT 21h, RETF
  Mem().Write(at + 0x50, call_dos, 3);
  WriteBlankFcb(at + 0x5C);
  WriteBlankFcb(at + 0x6C);
  // The count at 0x80, 126 characters and the carriage return fill the PSP to its last byte, 0xFF.
  // The count leaves out the carriage return.
  const size_t length = std::min<size_t>(tail.size(), 126);
  Mem().SetByte(at + 0x80, static_cast<uint8_t>(length));
  Mem().Write(at + 0x81, tail.data(), length);
  Mem().SetByte(at + 0x81 + static_cast<uint32_t>(length), 0x0D);
}

// The strings of an environment block, the empty string that ends them.
std::string EnvironmentStrings(const Environment& environment) {
  std::string block;
  for (const auto& [name, value] : environment) {
    block += name + "=" + value;
    block.push_back('\0');
  }
  // An empty environment still gets two zero bytes, the form EnvironmentStringsAt returns too.
  if (block.empty()) block.push_back('\0');
  block.push_back('\0');
  return block;
}

// A block already in memory: its strings up to and with the empty one.
std::string EnvironmentStringsAt(uint16_t segment) {
  std::string block;
  const uint32_t at = Linear(segment, 0);
  for (uint32_t i = 0; i < 0x8000; ++i) {
    const auto byte = static_cast<char>(Mem().Byte(at + i));
    block.push_back(byte);
    // The end is a zero right after another zero, or a zero as the very first byte. The program
    // path that may follow the strings is not taken along.
    if (byte == '\0' && (block.size() == 1 || block[block.size() - 2] == '\0')) {
      if (block.size() == 1) block.push_back('\0');
      return block;
    }
  }
  // No end within 32 KB: the result is an empty environment, not a cut-off one.
  return std::string(2, '\0');
}

// Splits at the first '=', so "B=x=y" gives B and "x=y"; an entry without '=' is dropped. An empty
// string ends the list.
Environment EnvironmentPairs(std::string_view strings) {
  Environment pairs;
  size_t start = 0;
  while (start < strings.size() && strings[start] != '\0') {
    const size_t end = strings.find('\0', start);
    const std::string_view entry = strings.substr(start, end - start);
    const size_t equals = entry.find('=');
    if (equals != std::string_view::npos)
      pairs.emplace_back(std::string(entry.substr(0, equals)),
                         std::string(entry.substr(equals + 1)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return pairs;
}

// ---- loading ---------------------------------------------------------------------

std::string QualifiedPath(std::string_view dos_path) {
  // Upper case comes first because the drive number below is counted from 'A'. With C: current and
  // GAMES its directory, "setup.exe" becomes "C:SETUP.EXE" and then "C:\GAMES\SETUP.EXE". If the
  // directory can't be had, the path stays without one.
  std::string path = common::AsciiUpperCase(dos_path);
  if (path.size() < 2 || path[1] != ':') {
    const char drive = DosGetCurrentDrive();
    path = std::string(1, drive) + ":" + path;
  }
  if (path.size() < 3 || (path[2] != '\\' && path[2] != '/')) {
    std::string directory;
    if (DosGetCurrentDir(static_cast<uint8_t>(path[0] - 'A' + 1), directory)) {
      if (!directory.empty() && directory.front() == '\\') directory.erase(0, 1);
      path =
          path.substr(0, 2) + "\\" + directory + (directory.empty() ? "" : "\\") + path.substr(2);
    }
  }
  return path;
}
namespace {

bool ReadProgramFile(std::string_view dos_path, std::string& bytes, uint16_t& error) {
  // What an earlier call left is no concern of this start; what the open
  // leaves (a drive not ready) stays for the installer to see.
  TakeDosOutcome();
  const int handle = DosOpen(dos_path, OpenMode::kRead);
  if (handle < 0) {
    error = PeekDosOutcome().io_result;
    // A failed open must not report 0, which LoadProgram's caller would take for a loaded program.
    if (error == 0) error = kDosFileNotFound;
    return false;
  }
  char buffer[16384];
  bytes.clear();
  // Stops once the file exceeds the machine's whole memory, which bounds the buffer for huge
  // files.
  while (bytes.size() <= ChildMemory::kSize) {
    const uint32_t n = DosRead(handle, buffer, sizeof buffer);
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  DosClose(handle);
  error = 0;
  return true;
}

uint16_t HeaderWord(const std::string& file, size_t at) {
  // Little-endian; the casts keep bytes from 0x80 up from being sign-extended. The caller must
  // make sure that at + 1 is inside the file.
  return static_cast<uint16_t>(static_cast<uint8_t>(file[at]) |
                               (static_cast<uint8_t>(file[at + 1]) << 8));
}

void CopyImage(uint16_t segment, const char* data, size_t size) {
  const uint32_t at = Linear(segment, 0);
  Mem().Write(at, data, size);
  // The end passed is one past the last byte. The engine has to hear of the change because an
  // earlier program may have run in this memory.
  Core.calls->code_changed(Core.cpu, at, static_cast<uint32_t>(at + size));
}
}  // namespace

// Loads the file, its environment and PSP; 0 or a DOS error code.
uint16_t LoadProgram(const std::string& path, std::string_view tail, const std::string& strings,
                     uint16_t parent, Loaded& out) {
  std::string file;
  uint16_t error = 0;
  if (!ReadProgramFile(path, file, error)) return error;
  // The signature decides, not the extension, so an .EXE image named .COM still loads as an .EXE.
  const bool exe = file.size() >= 2 &&
                   ((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'));
  // The image to copy and the paragraphs it needs at least and at most.
  size_t image_begin = 0, image_size = file.size();
  uint32_t need = 0, want = 0xFFFF;
  if (exe) {
    if (file.size() < 0x1C) return kDosBadFormat;
    const uint16_t last = HeaderWord(file, 2), pages = HeaderWord(file, 4);
    const size_t header = HeaderWord(file, 8) * size_t{16};
    // `pages` counts a partly filled last page, and `last` gives the bytes used in it: 3 pages
    // with 80 in the last end at 1536 - 432 = 1104. With no pages the subtraction could wrap, so
    // the next line rejects that case.
    const size_t end = pages * size_t{512} - (last != 0 ? 512 - (last & 511) : 0);
    if (pages == 0 || header > file.size() || end < header) return kDosBadFormat;
    image_begin = header;
    // What lies beyond the header's stated end is not loaded, and a file shorter than stated gives
    // what it has.
    image_size = std::min(end, file.size()) - header;
    // Rounded up, plus 0x10 for the PSP: an image of 1000 bytes needs 63 + 16 = 79 paragraphs
    // before the header's extra memory is added.
    const uint32_t image_paragraphs = static_cast<uint32_t>((image_size + 15) / 16) + 0x10;
    need = image_paragraphs + HeaderWord(file, 0x0A);
    want = std::min<uint32_t>(0xFFFF, image_paragraphs + HeaderWord(file, 0x0C));
    const size_t relocations = HeaderWord(file, 6), table = HeaderWord(file, 0x18);
    // Checking the whole table here lets the relocation loop index the file without further tests.
    // `need` has to fit the 16-bit sizes of the blocks.
    if (table + relocations * 4 > file.size() || need > 0xFFFF) return kDosBadFormat;
  } else {
    // Loaded at 0x100, the largest file accepted ends at 0xFFFE, just below the stack's first
    // word.
    if (file.size() > 0xFF00 - 2) return kDosBadFormat;
    // One 0x100 is the PSP, the other leaves room for a stack: a file of 1000 bytes needs 95
    // paragraphs.
    need = static_cast<uint32_t>((file.size() + 0x100 + 0x100 + 15) / 16);
  }
  // A header whose maximum is below its minimum gets the minimum.
  want = std::max(want, need);
  // The environment's copy: its strings, a count of 1 and the program's path.
  std::string environment = strings;
  environment.push_back('\x01');
  environment.push_back('\0');
  environment += path;
  environment.push_back('\0');
  uint16_t largest = 0;
  const uint16_t env_segment =
      Allocate(static_cast<uint16_t>((environment.size() + 15) / 16), parent, error, largest);
  if (env_segment == 0) return error;
  Mem().Write(Linear(env_segment, 0), environment.data(), environment.size());
  // Measured after the environment is placed, since that may have been cut from the largest block.
  largest = LargestFree();
  if (largest < need) {
    FreeBlock(env_segment);
    return kDosNoMemory;
  }
  const auto paragraphs = static_cast<uint16_t>(std::min<uint32_t>(want, largest));
  const uint16_t psp = Allocate(paragraphs, parent, error, largest);
  if (psp == 0) {
    FreeBlock(env_segment);
    return error;
  }
  // Both blocks pass to the new PSP, so that FreeBlocksOf releases them together when the program
  // ends.
  for (uint16_t segment : {env_segment, psp}) {
    Mcb block = ReadMcb(static_cast<uint16_t>(segment - 1));
    block.owner = psp;
    WriteMcb(static_cast<uint16_t>(segment - 1), block);
    NameMcb(static_cast<uint16_t>(segment - 1), path);
  }
  BuildPsp(psp, static_cast<uint16_t>(psp + paragraphs), parent, env_segment, tail);
  // `out` is first written here, past the last failure, so an error leaves it unchanged.
  Regs& r = out.entry;
  r = Regs{};
  r.ds = r.es = psp;
  r.dx = psp;
  r.cx = 0x00FF;
  r.bp = 0x091C;
  if (exe) {
    const auto load = static_cast<uint16_t>(psp + 0x10);
    CopyImage(load, file.data() + image_begin, image_size);
    const size_t table = HeaderWord(file, 0x18);
    for (size_t i = 0; i < HeaderWord(file, 6); ++i) {
      const uint16_t offset = HeaderWord(file, table + i * 4);
      const uint16_t segment = HeaderWord(file, table + i * 4 + 2);
      const uint32_t at = Linear(static_cast<uint16_t>(load + segment), offset);
      // Each entry points, relative to the image, at a word holding a segment counted from the
      // image's start. With the image at 0x1234, a stored 0x0010 becomes 0x1244. The image must
      // already be in memory.
      Mem().SetWord(at, static_cast<uint16_t>(Mem().Word(at) + load));
    }
    r.ss = static_cast<uint16_t>(HeaderWord(file, 0x0E) + load);
    r.sp = HeaderWord(file, 0x10);
    r.ip = HeaderWord(file, 0x14);
    r.cs = static_cast<uint16_t>(HeaderWord(file, 0x16) + load);
  } else {
    const uint32_t at = Linear(psp, 0x100);
    Mem().Write(at, file.data(), file.size());
    // The range starts at the PSP because that holds instructions too, the INT 20h and the INT 21h
    // with RETF.
    Core.calls->code_changed(Core.cpu, Linear(psp, 0), at + static_cast<uint32_t>(file.size()));
    r.cs = r.ss = psp;
    r.ip = 0x100;
    // A block of 64 KB or more gets the top word of the segment; a smaller one gets its own last
    // word, so 0x800 paragraphs give 0x7FFE.
    r.sp = paragraphs >= 0x1000 ? 0xFFFE : static_cast<uint16_t>(paragraphs * 16u - 2);
    // A near RET from the program's outermost level pops this zero and lands on the INT 20h at the
    // PSP's start, which ends the program.
    Mem().SetWord(Linear(psp, r.sp), 0);
  }
  r.si = r.ip;
  r.di = r.sp;
  out.psp = psp;
  out.environment = env_segment;
  return 0;
}

}  // namespace platform::child
