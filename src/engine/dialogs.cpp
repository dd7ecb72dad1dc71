#include "engine/dialogs.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "engine/execute.h"
#include "engine/probe.h"
#include "engine/script.h"
#include "engine/variables.h"
#include "platform/run_end.h"
#include "ui/menu.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace engine {

namespace {

/// BoxText holds lines 1..25.
constexpr size_t kBoxTextLines = 25;
/// Dialog types are ShowBox modes by their numbers.
constexpr uint16_t TypeOf(ui::BoxMode mode) {
  return static_cast<uint16_t>(mode);
}
constexpr uint16_t kYesNoType = TypeOf(ui::BoxMode::kYesNo);
constexpr uint16_t kPressKeyType = TypeOf(ui::BoxMode::kPressKey);
constexpr uint16_t kDirectoryType = TypeOf(ui::BoxMode::kDirectory);
constexpr uint16_t kOneKeyType = TypeOf(ui::BoxMode::kOneKey);
constexpr uint16_t kTextType = TypeOf(ui::BoxMode::kText);
/// A number variable's field: a number of up to nine characters.
constexpr uint8_t kNumberFieldWidth = 9;

/// The instruction's words as the box options may blank them: words[1] is
/// word 1, words[2..] the arguments, up to the most a line has.
struct OptionWords {
  std::vector<std::string> words;
  int count = 0;

  explicit OptionWords(const common::Instruction& instruction)
      : words(static_cast<size_t>(kMaxWords) + 1), count(instruction.word_count) {
    for (int n = 1; n <= kMaxWords; ++n) words[static_cast<size_t>(n)] = instruction.Word(n);
  }
  const std::string& Word(int n) const {
    static const std::string kNone;
    return n >= 1 && n <= kMaxWords ? words[static_cast<size_t>(n)] : kNone;
  }
  ui::BoxPlacement Options() { return ui::BoxOptions(words, count); }
};

/// True when the line ends a text block: trimmed and in any case, it begins
/// with the end keyword.
bool IsEndLine(std::string_view line, std::string_view end_keyword) {
  return common::UpperCase(common::TrimBlanks(line)).starts_with(end_keyword);
}

/// The text lines up to the end line into BoxText (line 1, 2, ...), leaving
/// the current line on the end line. BoxText holds 25 lines: the lines after
/// the 25th are read and dropped, so a long text shows its beginning.
void GatherBoxText(std::string_view end_keyword) {
  ui::ClearBoxText();
  size_t stored = 0;
  for (;;) {
    AdvanceLine();
    const std::string line = FetchLine(Script.CurrentLine, SubstitutionMode::Strict);
    if (IsEndLine(line, end_keyword)) return;
    if (stored < kBoxTextLines) ui::Prompts.BoxText[++stored] = line;
  }
}

uint8_t AttributeOr(uint8_t attribute, uint8_t fallback) {
  return attribute == 0 ? fallback : attribute;
}

// ---- the dialog's type ----------------------------------------------------------

enum class DialogVariable : uint8_t {
  kNone,  // a press-a-key or numeric type
  kYesNo,
  kNumber,
  kDir,
  kBootDrive,
  kInstallationDirectory,
  kInstallFromDrive,
  kText,
};

/// What word 2 of a DIALOG line asks for.
struct DialogType {
  std::optional<uint16_t> mode;  // empty: not a dialog type
  DialogVariable variable = DialogVariable::kNone;
  int slot = 0;  // the variable's slot for the numbered kinds
  std::optional<std::string> initial_answer;
  uint8_t field_width = 0;
};

// The table of types, each test replacing what an earlier one found.
DialogType ReadDialogType(const std::string& word) {
  DialogType type;
  if (word.empty() || word.front() == '@') type.mode = kPressKeyType;
  if (common::SameText(word, "PRESSAKEY")) type.mode = kPressKeyType;
  bool number_error = false;
  const int32_t number = ui::ParseNumber(word, number_error);
  if (!common::IsBlank(word) && !number_error) type.mode = static_cast<uint16_t>(number);
  if (const int slot = YesNoVariableIndex(word); slot != 0) {
    type = {kYesNoType, DialogVariable::kYesNo, slot, Variables.YesNo[static_cast<size_t>(slot)],
            0};
  }
  if (const int slot = NumberVariableIndex(word); slot != 0) {
    type = {kTextType, DialogVariable::kNumber, slot, Variables.Numbers[static_cast<size_t>(slot)],
            kNumberFieldWidth};
  }
  if (const int slot = DirVariableIndex(word); slot != 0) {
    type = {kDirectoryType, DialogVariable::kDir, slot, Variables.Dirs[static_cast<size_t>(slot)],
            0};
  }
  if (common::SameText(word, "[BOOTDRIVE]")) {
    type = {kOneKeyType, DialogVariable::kBootDrive, 0, std::string(1, BootDriveLetter()), 0};
  }
  if (common::SameText(word, "[INSTALLATIONDIRECTORY]")) {
    type = {kDirectoryType, DialogVariable::kInstallationDirectory, 0,
            Variables.InstallationDirectory, 0};
  }
  if (common::SameText(word, "[INSTALLFROMDRIVE]")) {
    type = {kOneKeyType, DialogVariable::kInstallFromDrive, 0,
            std::string(1, InstallFromDriveLetter()), 0};
  }
  if (const int slot = StringVariableIndex(word); slot != 0) {
    type = {kTextType, DialogVariable::kText, slot, Variables.Strings[static_cast<size_t>(slot)],
            0};
  }
  return type;
}

/// The field width of a directory or text field: the first of words 3 to 20
/// that reads as a number, by its low 8 bits. A blank word reads as 0, so an
/// absent width (or a box option standing before it) gives 0.
uint8_t FieldWidthFromWords(const OptionWords& words) {
  for (int n = 3; n <= kMaxWords; ++n) {
    bool error = false;
    const int32_t value = ui::ParseNumber(words.Word(n), error);
    if (!error) return static_cast<uint8_t>(value & 0xFF);
  }
  return 0;
}

bool IsDriveLetter(char c) {
  return c >= 'A' && c <= 'Z';
}

/// Stores the answer into the dialog's variable. False when the answer is
/// refused (its message shown): the dialog is then shown again.
bool StoreAnswer(const DialogType& type, const std::string& answer) {
  switch (type.variable) {
    case DialogVariable::kNone:
      return true;
    case DialogVariable::kYesNo:
      SetYesNoVariable(type.slot,
                       std::string(1, common::UpperChar(answer.empty() ? ' ' : answer[0])));
      return true;
    case DialogVariable::kDir:
      SetDirVariable(type.slot, answer);
      return true;
    case DialogVariable::kInstallationDirectory:
      SetInstallationDirectory(answer);
      return true;
    case DialogVariable::kBootDrive:
    case DialogVariable::kInstallFromDrive: {
      const char letter = common::UpperChar(answer.empty() ? ' ' : answer[0]);
      if (!IsDriveLetter(letter) || DriveIsAbsent(letter)) {
        ui::ShowPrompt(
            "Drive " + std::string(1, letter) + " is invalid or not present.  Try again.",
            ui::kPromptAcknowledge);
        return false;
      }
      if (type.variable == DialogVariable::kBootDrive) {
        Variables.BootDriveOverride = letter;
      } else {
        // The drive picked is also where COPYFILES copies from without FROM.
        Variables.InstallFromDriveOverride = letter;
        Variables.SourcePath = std::string(1, letter) + ":\\";
      }
      return true;
    }
    case DialogVariable::kText:
      SetStringVariable(type.slot, answer);
      return true;
    case DialogVariable::kNumber: {
      bool error = false;
      ui::ParseNumber(answer, error);
      if (error) {
        ui::ShowPrompt("Invalid number.  Please enter again (digits only).",
                       ui::kPromptAcknowledge);
        return false;
      }
      SetNumberVariable(type.slot, answer);
      return true;
    }
  }
  return true;
}

// ---- the menu --------------------------------------------------------------------

/// Reads the option words of GETMENUCHOICE among words 2..10 and blanks each
/// one found (the number after HIGHLIGHT is read, not blanked).
ui::MenuRequest ReadMenuOptions(OptionWords& words) {
  ui::MenuRequest request;
  for (int n = 2; n <= 10; ++n) {
    std::string& word = words.words[static_cast<size_t>(n)];
    if (common::SameText(word, "HIGHLIGHT")) {
      bool error = false;
      request.highlighted = ui::ParseNumber(words.Word(n + 1), error);
      if (error) platform::ReportFatalError("invalid initial menu selection");
      word.clear();
      ++n;
    } else if (common::SameText(word, "ALLOWMULTIPLE")) {
      request.selection = ui::MenuSelection::kSeveral;
      word.clear();
    } else if (common::SameText(word, "CONFIRMIFNONE")) {
      request.if_none = ui::IfNoneChosen::kConfirm;
      word.clear();
    } else if (common::SameText(word, "ALLOWIFNONE")) {
      request.if_none = ui::IfNoneChosen::kAllow;
      word.clear();
    } else if (common::SameText(word, "DISALLOWIFNONE")) {
      request.if_none = ui::IfNoneChosen::kDisallow;
      word.clear();
    }
  }
  return request;
}

/// A description line: exactly one of its first two characters is ";".
bool IsDescriptionLine(std::string_view line) {
  const bool first = !line.empty() && line[0] == ';';
  const bool second = line.size() >= 2 && line[1] == ';';
  return first != second;
}

bool NextLineEndsMenu() {
  return common::UpperCase(FetchLine(Script.CurrentLine + 1, SubstitutionMode::Lenient))
             .find("ENDGETMENUCHOICE") != std::string::npos;
}

/// The item lines up to ENDGETMENUCHOICE into the menu's table, each with
/// up to four description lines; "menu overflow" at a 255th item. Leaves the
/// current line on the end line.
void ReadMenuItems() {
  ui::Menu.Items.clear();
  ui::Menu.HasDescriptions = false;
  const std::string mark_column = ui::Look.CheckMarksOn ? "  " : " ";
  while (!NextLineEndsMenu() && ui::Menu.Items.size() <= ui::kMaxMenuItems) {
    AdvanceLine();
    const std::string line = FetchLine(Script.CurrentLine, SubstitutionMode::Strict);
    if (line.starts_with(";") || IsDescriptionLine(line) || common::IsBlank(line)) continue;
    ui::MenuItem& item = ui::Menu.Items.emplace_back();
    item.text = common::CutText(mark_column + common::CutText(line, 80), 80);
    size_t described = 0;
    while (IsDescriptionLine(FetchLine(Script.CurrentLine + 1, SubstitutionMode::Lenient))) {
      ui::Menu.HasDescriptions = true;
      AdvanceLine();
      const std::string description = FetchLine(Script.CurrentLine, SubstitutionMode::Strict);
      if (described < item.descriptions.size()) {
        item.descriptions[described++] =
            common::CutText(std::string_view(description).substr(1), 80);
      }
    }
  }
  if (ui::Menu.Items.size() > ui::kMaxMenuItems) platform::ReportFatalError("menu overflow");
  AdvanceLine();
}

}  // namespace

std::span<const common::InstructionEntry> DialogInstructions() {
  static constexpr std::array kInstructions = {
      common::InstructionEntry{"TEXTBOX", &HandleTEXTBOX},
      common::InstructionEntry{"DIALOG", &HandleDIALOG},
      common::InstructionEntry{"GETMENUCHOICE", &HandleGETMENUCHOICE},
  };
  return kInstructions;
}

void HandleTEXTBOX(const common::Instruction& instruction) {
  OptionWords words(instruction);
  GatherBoxText("ENDTEXTBOX");
  const ui::BoxPlacement placement = words.Options();
  ui::BoxSpec spec;
  spec.x = placement.x1;
  spec.y = placement.y1;
  spec.attribute = AttributeOr(placement.attribute, ui::Look.PopupAttr);
  spec.header = placement.header;
  spec.mode = ui::BoxMode::kInPlace;
  ui::Window window = 0;
  ui::ShowBox(window, spec);
  // The box stays as part of the screen: the next in-place box leaves it.
  ui::Look.PersistentBox = ui::BoxRect{};
}

void HandleGETMENUCHOICE(const common::Instruction& instruction) {
  OptionWords words(instruction);
  ui::MenuRequest request = ReadMenuOptions(words);
  const ui::BoxPlacement placement = words.Options();
  request.attribute = AttributeOr(placement.attribute, ui::Look.PopupAttr);
  request.header = placement.header;
  request.x = placement.x1;
  request.y = placement.y1;
  ReadMenuItems();
  Execution.ChosenItems.reset();
  const ui::MenuOutcome outcome = ui::RunMenu(request);
  Execution.ChosenItems = outcome.chosen;
  ui::Menu.Items.clear();
}

void HandleDIALOG(const common::Instruction& instruction) {
  ui::ClearBoxText();
  OptionWords words(instruction);
  const ui::BoxPlacement placement = words.Options();
  GatherBoxText("ENDDIALOG");
  for (;;) {
    DialogType type = ReadDialogType(words.Word(2));
    if (!type.mode) platform::ReportFatalError("invalid dialog type");
    if ((*type.mode == kDirectoryType || *type.mode == kTextType) && type.field_width == 0) {
      type.field_width = FieldWidthFromWords(words);
    }
    if (type.initial_answer) ui::Prompts.BoxAnswer = *type.initial_answer;
    ui::BoxSpec spec;
    spec.x = placement.x1;
    spec.y = placement.y1;
    spec.attribute = AttributeOr(placement.attribute, ui::Look.PopupAttr);
    spec.header = placement.header;
    spec.SetModeNumber(*type.mode);
    spec.field_width = type.field_width;
    spec.answer = ui::Prompts.BoxAnswer;
    const ui::BoxResult result = ui::ShowBox(ui::Prompts.DialogWindow, spec);
    if (StoreAnswer(type, result.answer)) return;
  }
}

}  // namespace engine
