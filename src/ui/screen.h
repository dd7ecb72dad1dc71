// The look of the installer's 80 x 25 screen: the main window, the background
// character, the top and bottom lines, the colour settings with their colour
// notation and monochrome substitution, the border styles, the framed box
// that every dialog opens, and the script's appearance instructions.
#pragma once

#include "common/instruction.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/windows.h"

namespace ui {

/// Six frame characters: upper left, lower left, upper right, lower right,
/// horizontal, vertical (CP437).
using BorderStyle = platform::FrameChars;

inline constexpr BorderStyle kBorderNone = platform::kFrameNone;
inline constexpr BorderStyle kBorderWide = platform::kFrameWide;
inline constexpr BorderStyle kBorderSingle = platform::kFrameSingle;
inline constexpr BorderStyle kBorderDouble = platform::kFrameDouble;

/// Placement values of box corners besides 1..80 / 1..25.
constexpr int32_t kCentred = 255;   // CENTERIT, CENTER
constexpr int32_t kWhereNow = 254;  // WHERENOW: the cursor's column or row

/// A window variable: holds one toolkit window while its box is open (0 =
/// none).
using Window = platform::WindowId;

/// The rectangle of the last box drawn in place; x1 == 0 means none.
struct BoxRect {
  uint8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

/// The appearance state of the whole program.
struct Appearance {
  uint8_t PopupAttr = 0x3F;
  uint8_t AttentionAttr = 0x4F;
  uint8_t ScreenAttr = 0x17;
  uint8_t BottomLineAttr = 0x7F;
  uint8_t TopLineAttr = 0x7F;
  uint8_t MonoAttr = 0x07;
  uint8_t ShadowAttr = 0x07;
  char BackgroundChar = ' ';
  BorderStyle MainBorder = kBorderNone;
  BorderStyle PopupBorder = kBorderSingle;
  bool ShadowsOn = true;
  bool SoundOn = true;
  bool CheckMarksOn = true;
  bool DirectVideo = false;
  std::string BottomLineText;  // up to 128 characters
  std::string TopLineText;     // up to 128 characters
  BoxRect PersistentBox;
  platform::SavedRect KeptTopRow;     // row 1 as last drawn
  platform::SavedRect KeptBottomRow;  // row 25 as last drawn
  Window MainWindow = 0;              // the full-screen main window, once SetupMainScreen ran
  /// The attribute the menu last read from the screen background; the
  /// in-place box clears its predecessor in it. -1 while no menu has read
  /// one: the screen attribute is used then.
  int MenuBackgroundAttr = -1;
  // Told by the engine: the -M switch or a mono display found by the probe,
  // the display adapter the probe found, and the installer's name that heads
  // the main window.
  bool MonochromeMode = false;
  std::string DisplayAdapter;
  std::string InstallerTitle;
};

extern Appearance Look;

/// Puts the appearance back to the start-up defaults (the start-up probe and
/// tests call it).
void ResetAppearance();

/// At the end of the start-up probe, when MonochromeMode is on: the popup,
/// attention, screen and bottom-line attributes and the current text
/// attribute become MonoAttr (the top line keeps its own).
void ApplyMonochromeColourSet();

// ---- colour notation and numbers -------------------------------------------

/// A colour word (WhiteOnBlue or one or two hexadecimal digits) as an
/// attribute; 07 when empty or in monochrome mode. Fatal errors "color string
/// too long", "window colors", "background/foreground colors same".
uint8_t ParseColour(std::string_view text, bool allow_same);

/// True when the text is a name-form colour word (FgOnBg with known names).
bool IsColourWord(std::string_view text);

/// A number of script text: commas and blanks removed, CENTERIT 255,
/// WHERENOW 254, empty 0; `error` is set when the text is not a number.
int32_t ParseNumber(std::string_view text, bool& error);

/// An @XY(x,y) word: its x and y parts as texts ("CENTER" given as "255").
bool ParseXY(std::string_view word, std::string& x, std::string& y);

/// Placement, colour and header taken from a box instruction's option words.
struct BoxPlacement {
  uint8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  uint8_t attribute = 0;  // 0: the caller substitutes its default
  std::string header;
};

/// Reads the option words among words[2..count] (1-based: words[1] is the
/// keyword) and blanks every word it used. Fatal "dialog/menu xy position".
BoxPlacement BoxOptions(std::span<std::string> words, int count);

/// MonoAttr in place of the attribute on a monochrome display (video mode 7,
/// a Hercules adapter, or MonochromeMode).
void ApplyMonochrome(uint8_t& attribute);

/// A border style by its name (NONE, SINGLE, WIDE, DOUBLE; first 8
/// characters, any case); false for an unknown name.
bool BorderByName(std::string_view name, BorderStyle& style);

// ---- windows ---------------------------------------------------------------

enum class FailureMode : int { kFatal = 0, kReport = 1 };

/// Opens and shows a framed box in the popup border (or the main border for
/// the main window), shadowed when ShadowsOn; the header "None" (any case)
/// means none. On failure: kReport writes "Failure in setting up window.",
/// waits 2 s and returns false; kFatal ends through WindowFailure.
bool OpenBox(Window& window, int x1, int y1, int x2, int y2, uint8_t attribute, FailureMode mode,
             std::string_view header);
/// Closes the box held in the window variable (what it covered comes back);
/// nothing when it is not open.
void CloseBox(Window& window);

/// "Unable to set up window.", a key, and the quit sequence without asking.
[[noreturn]] void WindowFailure();

/// Fills the current toolkit window with BackgroundChar in the current text
/// attribute, forgets PersistentBox and redraws the top and bottom lines.
void ClearScreen();

void DrawBottomLine(bool redraw);
void DrawTopLine(bool redraw);

/// The full-screen main window with Look.InstallerTitle as its
/// header, and the top and bottom lines.
void SetupMainScreen();

/// Attribute bit 7 as bright background instead of blinking.
void BrightBackgroundOn();
/// True when the display is a VGA (boxes then leave the blink switch alone).
bool DisplayIsVga();

// ---- appearance instructions -------------------------------------------------

/// Load-time effects, applied while the script is read, given the line's
/// words (1-based: words[1] is the keyword, words[2] the argument).
void LoadSetScreenAttr(std::span<const std::string> words);
void LoadSetMonoMenuAttr(std::span<const std::string> words);
void LoadSetBackgroundChar(std::span<const std::string> words);
void LoadSetMainBorder(std::span<const std::string> words);
void LoadSetPopupBorder(std::span<const std::string> words);
void LoadSetDirectVideo(std::span<const std::string> words);

/// Run-time handlers of the appearance instructions.
void HandleSETSCREENATTRTO(const common::Instruction& instruction);
void HandleSETMONOMENUATTRTO(const common::Instruction& instruction);
void HandleSETBACKGROUNDCHARTO(const common::Instruction& instruction);
void HandleSETMAINBORDERTO(const common::Instruction& instruction);   // nothing at run time
void HandleSETPOPUPBORDERTO(const common::Instruction& instruction);  // nothing at run time
void HandleSETDIRECTVIDEO(const common::Instruction& instruction);    // nothing at run time
void HandleSETBOTTOMLINETO(const common::Instruction& instruction);
void HandleSETTOPLINETO(const common::Instruction& instruction);
void HandleSETBOTTOMLINEATTRTO(const common::Instruction& instruction);
void HandleSETTOPLINEATTRTO(const common::Instruction& instruction);
void HandleSETPOPUPATTRTO(const common::Instruction& instruction);
void HandleSETATTENTIONATTRTO(const common::Instruction& instruction);
void HandleSETSHADOWATTRTO(const common::Instruction& instruction);
void HandleSETSHADOWS(const common::Instruction& instruction);
void HandleSETSOUND(const common::Instruction& instruction);
void HandleSETCHECKMARKS(const common::Instruction& instruction);
void HandleCLEARSCREEN(const common::Instruction& instruction);

/// The ON/OFF switch reader: fatal "unrecognized " + setting name + " setting".
bool ReadSwitch(std::string_view word, std::string_view setting_name);

}  // namespace ui
