/*
 * Runs a program in a window of the console and puts the console back afterwards. HandleRUN turns
 * an instruction line into a ProgramLine and a parameter string and passes both to RunProgram,
 * which remembers the console, sets up the window, starts the child through ProgramStarter and
 * repeats the round while the drive was not ready. Each round overwrites the shared Programs, and
 * the queries registered at the end read it from there.
 */
#include "install/run_program.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/text.h"
#include "dos/guarded.h"
#include "engine/execute.h"
#include "engine/pending_queries.h"
#include "install/extract.h"
#include "platform/child/child.h"
#include "platform/console.h"
#include "platform/dos_outcome.h"
#include "platform/run_end.h"
#include "platform/screen.h"
#include "platform/windows.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace install {

ProgramResults Programs;
ProgramStartHook ProgramStarter;

void ProgramResults::Reset() {
  *this = ProgramResults{};
}

// A starter put in place earlier is lost here, so a replacement has to be set after this call.
void ResetPrograms() {
  Programs.Reset();
  ProgramStarter = ProgramStartHook{};
}

namespace {

constexpr size_t kMaxParameters = 127;
constexpr uint8_t kChildAttribute = 0x07;
constexpr uint8_t kCentredCorner = 255;
constexpr std::string_view kReturnPrompt = "Press a key to return to the installer.";

// The corners of an output window and what was drawn for it.
struct RunWindow {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // True only while screen holds a copy that has not been put back yet.
  bool screen_copied = false;
  platform::SavedRect screen;
};

// What the installer's console was before the program: put back afterwards.
struct ConsoleBefore {
  platform::TextWindow window;
  uint8_t attribute = 0;
  platform::CursorState cursor;
};

ConsoleBefore RememberConsole() {
  return {platform::GetTextWindow(), platform::TextAttr(), platform::GetCursor()};
}

void RestoreConsole(const ConsoleBefore& before) {
  platform::SetTextWindow(before.window);
  platform::SetTextAttr(before.attribute);
  platform::RestoreCursor(before.cursor);
}

// The child's output rectangle inside the corners. A left edge right of the
// right one, a top below the bottom, or a left or top of 0 is no rectangle:
// such a program is not started.
platform::TextWindow OutputRectangle(const RunWindow& w) {
  return {w.x1 + 1, w.y1 + 1, w.x2 - 1, w.y2 - 1};
}

// A single cell still passes. Corners 5,15 and 75,21 leave 6,16 to 74,20, while x1 = 10 with x2 =
// 11 leaves columns 11 to 10 and fails.
bool IsRectangle(const platform::TextWindow& r) {
  return r.col1 > 0 && r.row1 > 0 && r.col2 >= r.col1 && r.row2 >= r.row1;
}

// Step 2: the window. With all four corners given it is framed (unless
// quietly) and its interior becomes the console window; otherwise the
// current window is used as it is.
RunWindow SetUpWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, std::string_view title,
                      uint8_t attribute, bool quietly) {
  RunWindow w;
  // One zero corner is enough to drop the other three. On this path title, attribute and quietly
  // have no effect, and nothing is saved or drawn.
  if (x1 == 0 || y1 == 0 || x2 == 0 || y2 == 0) {
    const platform::TextWindow current = platform::GetTextWindow();
    w.x1 = current.col1;
    w.y1 = current.row1;
    w.x2 = current.col2;
    w.y2 = current.row2;
    return w;
  }
  w.x1 = x1;
  w.y1 = y1;
  w.x2 = x2;
  w.y2 = y2;
  // Columns 5 to 75 leave 68 characters for the title. The floor of 0 keeps a very narrow window
  // from turning a negative width into a huge size_t.
  const std::string shown =
      common::CutText(title, static_cast<size_t>(std::max(0, w.x2 - w.x1 - 2)));
  if (!quietly) {
    if (!platform::SaveRect(1, 1, platform::kScreenRows, platform::kScreenCols, w.screen))
      ui::WindowFailure();
    w.screen_copied = true;
    platform::DrawFrame(w.x1, w.y1, w.x2, w.y2, ui::Look.PopupBorder, attribute, shown, attribute);
  }
  const platform::TextWindow interior = OutputRectangle(w);
  // Window and attribute are set even when quietly, which leaves out only the frame and the
  // clearing.
  platform::SetTextWindow(interior);
  platform::SetTextAttr(attribute);
  if (!quietly && IsRectangle(interior)) {
    // FillRect takes rows before columns, the reverse of DrawFrame above.
    platform::FillRect(interior.row1, interior.col1, interior.row2, interior.col2, ' ', attribute);
    platform::GotoXY(1, 1);
  }
  return w;
}

void PutScreenBack(RunWindow& w) {
  if (w.screen_copied) platform::RestoreRect(w.screen);
  // Clearing the flag makes a second call harmless and keeps an old copy from being drawn again.
  w.screen_copied = false;
}

platform::child::ProgramEnd StartInRectangle(std::string_view program, std::string_view parameters,
                                             bool throughProcessor,
                                             const platform::TextWindow& output) {
  // The starter is not called for a bad rectangle; the caller gets this start result with an exit
  // word of 0.
  if (!IsRectangle(output)) return {kBadRectangleResult, 0};
  platform::child::ProgramStart start;
  start.program = std::string(program);
  start.parameters = " " + std::string(parameters);
  start.through_processor = throughProcessor;
  start.output = output;
  return ProgramStarter.start(start);
}

// A program ended with the drive it ran from not ready (its door open):
// the door message, and the program runs again.
bool DriveWasNotReady() {
  const uint16_t word = dos::CaptureOutcome();
  // Only the high byte decides; any other value there ends the loop in RunProgram.
  if ((word >> 8) != platform::kCritNotReady) return false;
  dos::ReactToDiskError("running a program");
  return true;
}

void AskKeyToReturn() {
  platform::ConsoleWriteLine();
  platform::ConsoleWriteLine(kReturnPrompt);
  ui::WaitForKey();
}

}  // namespace

uint16_t RunProgram(std::string_view program, std::string_view parameters, bool throughProcessor,
                    uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, std::string_view title,
                    uint8_t attribute, bool quietly, bool prompt) {
  // Taken once, ahead of the loop, because SetUpWindow changes all of this in each round.
  const ConsoleBefore before = RememberConsole();
  if (attribute == 0) attribute = ui::Look.PopupAttr;
  RunWindow w;
  for (;;) {
    w = SetUpWindow(x1, y1, x2, y2, title, attribute, quietly);
    // Must come right before the start, so that DriveWasNotReady judges this run and not something
    // earlier.
    dos::DiscardOutcome();
    const platform::child::ProgramEnd end =
        StartInRectangle(program, parameters, throughProcessor, OutputRectangle(w));
    Programs.LastExitCode = end.exit_word;
    Programs.LastStartResult = end.start_result;
    if (!DriveWasNotReady()) break;
    // The next round draws its window on the screen as it was before.
    PutScreenBack(w);
    // With a zero corner the next SetUpWindow reads the current window, so that has to be the
    // original one again.
    RestoreConsole(before);
  }
  // Asked before the screen goes back, while the program's output is still visible. A program that
  // failed to start gets the prompt too.
  if (prompt) AskKeyToReturn();
  PutScreenBack(w);
  RestoreConsole(before);
  // A negative result wraps: -1 is returned as 65535.
  return static_cast<uint16_t>(Programs.LastStartResult);
}

ProgramLine ReadProgramLine(const common::Instruction& instruction) {
  ProgramLine line;
  auto& words = line.words;
  // Slot 0 stays empty so that indexes match the script's word numbers, which start at 1.
  for (int n = 1; n <= engine::kMaxWords; ++n) words[static_cast<size_t>(n)] = instruction.Word(n);
  const ui::BoxPlacement box = ui::BoxOptions(words, instruction.word_count);
  line.attribute = box.attribute == 0 ? kChildAttribute : box.attribute;
  line.x1 = box.x1;
  line.y1 = box.y1;
  line.x2 = box.x2;
  line.y2 = box.y2;
  // A 255 in either first coordinate replaces all four, so a second corner that was given is
  // dropped as well.
  if (line.x1 == kCentredCorner || line.y1 == kCentredCorner) {
    line.x1 = kDefaultRunX1;
    line.y1 = kDefaultRunY1;
    line.x2 = kDefaultRunX2;
    line.y2 = kDefaultRunY2;
  }
  for (int n = 3; n <= engine::kMaxWords; ++n) {
    std::string& word = words[static_cast<size_t>(n)];
    const std::string upper = common::UpperCase(word);
    if (upper == "QUIETLY") {
      line.quietly = true;
      // Blanked so that HandleRUN does not pass the switch on as a parameter.
      word.clear();
    } else if (upper == "NOPROMPT") {
      line.prompt = false;
      word.clear();
    }
  }
  return line;
}

void HandleRUN(const common::Instruction& instruction) {
  const ProgramLine line = ReadProgramLine(instruction);
  const auto& words = line.words;
  const std::string& program = words[2];
  if (program.find('.') == std::string::npos)
    platform::ReportFatalError("Run instruction requires file extension .COM or .EXE");
  if (program.find(":\\") == std::string::npos)
    platform::ReportFatalError("Run instruction requires full path to executable");

  bool throughProcessor = false;
  std::string parameters;
  // USESECOND is taken out here, not in ReadProgramLine. Words 3 to 5 reading /x, usesecond and B
  // give " /x B" and the command processor.
  for (int n = 3; n <= engine::kMaxWords; ++n) {
    const std::string& word = words[static_cast<size_t>(n)];
    if (common::UpperCase(word) == "USESECOND")
      throughProcessor = true;
    else if (!word.empty())
      parameters += " " + word;
  }
  parameters = common::CutText(parameters, kMaxParameters);

  if (Extraction.Memory.Reserved) ReleaseExtractionMemory();
  RunProgram(program, parameters, throughProcessor, line.x1, line.y1, line.x2, line.y2, program,
             line.attribute, line.quietly, line.prompt);
}

void RegisterProgramQueries() {
  engine::Library.last_start_result = [] { return static_cast<int32_t>(Programs.LastStartResult); };
  engine::Library.last_exit_code = [] {
    // Going through int16_t keeps the sign: 0xFFFF reads as -1, while 0x0300 reads as 768.
    return static_cast<int32_t>(static_cast<int16_t>(Programs.LastExitCode));
  };
}

}  // namespace install
