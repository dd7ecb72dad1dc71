// Batch files: their lines with %0..%9 and %VARIABLE%, ECHO and "@", labels
// and GOTO, IF, FOR, CALL and SHIFT. A batch file that runs for ever
// headless is stopped by the same limit of host time as a program.
#include <algorithm>

#include "common/text.h"
#include "platform/child/command_parts.h"
#include "platform/child/services.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/profile.h"

namespace platform::child::command {

namespace {

// The same five characters split parameters and end labels and the words of IF and FOR, so "a,b=c"
// reads as three words just as "a b c" does.
bool IsParameterDelimiter(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=';
}

// A run of delimiters gives no empty word: "a,,b" makes two parameters, not three. Quotes have no
// special meaning, so a quoted text with a blank in it is split as well.
std::vector<std::string> SplitParameters(std::string_view tail) {
  std::vector<std::string> words;
  std::string word;
  for (char c : tail) {
    if (IsParameterDelimiter(c)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The whole file is read and closed before its first line runs, so GOTO can jump by line index and
// a command that changes the file does not alter the batch already running.
bool ReadBatchLines(const std::string& path, std::vector<std::string>& lines) {
  const int handle = DosOpen(path, OpenMode::kRead);
  if (handle < 0) {
    TakeDosOutcome();
    return false;
  }
  std::string bytes;
  char buffer[4096];
  while (uint32_t n = DosRead(handle, buffer, sizeof buffer)) bytes.append(buffer, n);
  DosClose(handle);
  TakeDosOutcome();
  if (const size_t end = bytes.find('\x1A'); end != std::string::npos) bytes.resize(end);
  std::string line;
  for (char c : bytes) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  // A last line without a line end still counts.
  if (!line.empty()) lines.push_back(line);
  return true;
}

// A label's name as GOTO compares it: upper case, eight characters.
std::string LabelName(std::string_view text) {
  while (!text.empty() && (text.front() == ':' || IsParameterDelimiter(text.front())))
    text.remove_prefix(1);
  size_t end = 0;
  while (end < text.size() && !IsParameterDelimiter(text[end])) ++end;
  // Only eight characters count, so LONGLABEL1 and LONGLABEL2 both become LONGLABE and name the
  // same label.
  return common::UpperCase(text.substr(0, std::min<size_t>(end, 8)));
}

// The result is a view into the caller's text, which must outlive it.
std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && IsParameterDelimiter(text.front())) text.remove_prefix(1);
  return text;
}

// The next word of `text`, taken off it.
std::string TakeWord(std::string_view& text) {
  // The delimiter that ended the word stays at the front of `text`; the next call skips it. The
  // word is empty when only delimiters are left.
  text = SkipBlanks(text);
  size_t end = 0;
  while (end < text.size() && !IsParameterDelimiter(text[end])) ++end;
  std::string word(text.substr(0, end));
  text.remove_prefix(end);
  return word;
}

bool ExistsForIf(const std::string& name) {
  // "IF EXIST C:\DIR\NUL" asks whether the directory is there.
  const std::string full = FullPath(name);
  if (DosIsDeviceName(full)) {
    const std::string dir = DirectoryOf(full);
    return IsDirectory(dir);
  }
  return FileExists(name);
}

// A headless batch file that jumps to itself for ever would hold the run:
// it has the time a program has. Under a program the machine's clock for
// programs counts; at the shell's prompt the batch file's own.
bool BatchPastTimeLimit(const Processor& p) {
  if (PastTimeLimit()) return true;
  // Without virtual time, a batch file's own running time is not limited here.
  if (!Clock.virtual_time) return false;
  const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - p.batch_started;
  return ran.count() > Settings.time_limit_seconds;
}

}  // namespace

// This only puts the file on top of p.batches; RunBatches runs its lines. When the file cannot be
// read, nothing is pushed. Parameter 0 is the name as handed in, which %0 shows.
bool StartBatch(Processor& p, const std::string& path, std::string_view zero,
                std::string_view tail) {
  BatchFile batch;
  batch.path = path;
  if (!ReadBatchLines(path, batch.lines)) {
    Say("Batch file missing");
    return false;
  }
  batch.parameters.emplace_back(zero);
  for (std::string& word : SplitParameters(tail)) batch.parameters.push_back(std::move(word));
  p.batches.push_back(std::move(batch));
  return true;
}

std::string PromptText(const Processor& p) {
  const std::string prompt = EnvValue(p, "PROMPT");
  // Without PROMPT, DOS 6 shows the path, older versions the drive alone.
  if (prompt.empty()) return ExpandPrompt(DosVersionNumber() >= 600 ? "$P$G" : "$N$G");
  return ExpandPrompt(prompt);
}

// Runs until the stack is back down to `depth`. With one batch file active, CALL pushes a second
// and runs with depth 1, so the loop ends when the second is done and the caller goes on at its
// next line. Depth 0 also starts the time measured by BatchPastTimeLimit.
void RunBatches(Processor& p, size_t depth) {
  if (depth == 0) p.batch_started = std::chrono::steady_clock::now();
  while (p.batches.size() > depth && !p.exit_requested) {
    // The limit is looked at between lines; it does not interrupt a command that is running.
    if (BatchPastTimeLimit(p)) {
      Say("Batch file stopped: it ran past the time limit");
      p.batches.clear();  // the batch files that called it stop too
      break;
    }
    // This reference holds only until ExecuteLine, which may push or pop batch files, so nothing
    // after that call may use it.
    BatchFile& batch = p.batches.back();
    if (batch.next >= batch.lines.size()) {
      p.batches.pop_back();
      continue;
    }
    // `next` moves on before the line runs, because GOTO sets it during the run. Expanding each
    // line only now lets it see variables changed by earlier lines.
    const std::string line = ExpandBatchLine(p, batch, batch.lines[batch.next++]);
    std::string_view text = SkipBlanks(line);
    if (text.empty() || text.front() == ':') continue;
    if (p.echo && text.front() != '@') {
      ConsoleWrite("\r\n" + PromptText(p));
      ConsoleWrite(std::string(text) + "\r\n");
    }
    ExecuteLine(p, text);
  }
}

// Text put in for a parameter or variable is not scanned again, so a "%" inside a value stays as
// it is.
std::string ExpandBatchLine(const Processor& p, const BatchFile& batch, std::string_view line) {
  std::string text;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      text += line[i];
      continue;
    }
    if (i + 1 == line.size()) break;  // a lone "%" at the end goes
    const char next = line[i + 1];
    if (next == '%') {
      text += '%';
      ++i;
    } else if (next >= '0' && next <= '9') {
      // After one SHIFT, %0 reads index 1 and %9 reads index 10, which brings later parameters
      // into reach. An index past the end adds nothing.
      const size_t index = batch.shift + static_cast<size_t>(next - '0');
      if (index < batch.parameters.size()) text += batch.parameters[index];
      ++i;
    } else {
      const size_t close = line.find('%', i + 1);
      if (close == std::string_view::npos) continue;  // a "%" without its pair goes
      text += EnvValue(p, line.substr(i + 1, close - i - 1));
      i = close;
    }
  }
  return text;
}

void DoIf(Processor& p, std::string_view tail) {
  std::string_view rest = tail;
  bool negate = false;
  // Words are taken from a copy, so `rest` still holds the whole text when the first word is not
  // NOT.
  std::string_view look = rest;
  if (common::UpperCase(TakeWord(look)) == "NOT") {
    negate = true;
    rest = look;
  }
  bool condition = false;
  look = rest;
  const std::string keyword = common::UpperCase(TakeWord(look));
  if (keyword == "ERRORLEVEL") {
    const std::string number = TakeWord(look);
    const std::optional<int32_t> level = common::ReadNumber(number);
    if (!level) {
      Say(kSyntaxError);
      return;
    }
    // True for the given level and above: an error level of 3 satisfies ERRORLEVEL 2, so a batch
    // file has to test the highest level first.
    condition = p.error_level >= *level;
    rest = look;
  } else if (keyword == "EXIST") {
    const std::string name = TakeWord(look);
    if (name.empty()) {
      Say(kSyntaxError);
      return;
    }
    // The drive is checked first, so the file lookup does not run for a drive that is not there.
    condition = DriveIsValid(DriveOfPath(name)) && ExistsForIf(name);
    rest = look;
  } else {
    rest = SkipBlanks(rest);
    const size_t equals = rest.find("==");
    // An empty left side is a syntax error, as when %1 is missing in "IF %1==X"; batch files avoid
    // it by quoting both sides.
    if (equals == std::string_view::npos || equals == 0) {
      Say(kSyntaxError);
      return;
    }
    const std::string left = common::TrimBlanks(rest.substr(0, equals));
    std::string_view after = rest.substr(equals + 2);
    after = SkipBlanks(after);
    size_t end = 0;
    while (end < after.size() && !IsParameterDelimiter(after[end])) ++end;
    const std::string right(after.substr(0, end));
    if (left.find_first_of(" \t") != std::string::npos) {
      Say(kSyntaxError);
      return;
    }
    // The comparison is exact, upper and lower case included.
    condition = left == right;
    rest = after.substr(end);
  }
  rest = SkipBlanks(rest);
  if (rest.empty()) {
    Say(kSyntaxError);
    return;
  }
  // ExecuteLine has already taken pipes and redirections off the whole line, so "IF EXIST A ECHO X
  // > B" creates B even when A does not exist.
  if (condition != negate) ExecuteCommand(p, rest);
}

void DoFor(Processor& p, std::string_view tail) {
  if (p.in_for) {
    Say("FOR cannot be nested");
    return;
  }
  std::string_view rest = SkipBlanks(tail);
  // In a batch file "%%V" has become "%V" by now.
  if (rest.size() < 2 || rest[0] != '%' || IsParameterDelimiter(rest[1])) {
    Say(kSyntaxError);
    return;
  }
  const std::string variable(rest.substr(0, 2));
  rest.remove_prefix(2);
  if (common::UpperCase(TakeWord(rest)) != "IN") {
    Say(kSyntaxError);
    return;
  }
  rest = SkipBlanks(rest);
  const size_t close = rest.find(')');
  if (rest.empty() || rest[0] != '(' || close == std::string_view::npos) {
    Say(kSyntaxError);
    return;
  }
  // For "(A B)" the closing parenthesis is at 4, and the three characters from 1 on are the set.
  const std::vector<std::string> set = SplitParameters(rest.substr(1, close - 1));
  rest.remove_prefix(close + 1);
  if (common::UpperCase(TakeWord(rest)) != "DO") {
    Say(kSyntaxError);
    return;
  }
  const std::string command(SkipBlanks(rest));
  if (command.empty()) {
    Say(kSyntaxError);
    return;
  }
  // The list is complete before the first command runs, so files those commands create or delete
  // do not change it. A word without wildcards goes in whether or not such a file exists.
  std::vector<std::string> items;
  for (const std::string& item : set) {
    if (!HasWildcards(item)) {
      items.push_back(item);
      continue;
    }
    // A file's name keeps the drive and directory the pattern was written with.
    const size_t cut = item.find_last_of("\\/:");
    const std::string prefix = cut == std::string::npos ? std::string() : item.substr(0, cut + 1);
    for (const std::string& file : MatchingFiles(item)) items.push_back(prefix + NameOf(file));
  }
  p.in_for = true;
  for (const std::string& item : items) {
    if (p.exit_requested) break;
    std::string line;
    for (size_t i = 0; i < command.size(); ++i) {
      // The variable is replaced wherever it stands, even inside a word, and its letter must match
      // in case. With "%V" as A, "%V.TXT" becomes "A.TXT".
      if (command.compare(i, variable.size(), variable) == 0) {
        line += item;
        i += variable.size() - 1;
      } else {
        line += command[i];
      }
    }
    ExecuteCommand(p, line);
  }
  p.in_for = false;
}

void DoGoto(Processor& p, std::string_view tail) {
  if (p.batches.empty()) return;
  const std::string label = LabelName(tail);
  if (label.empty()) {
    Say("Label not found");
    p.batches.pop_back();
    return;
  }
  BatchFile& batch = p.batches.back();
  // The search starts at the top, so jumps can go backward and the first of two equal labels wins.
  for (size_t i = 0; i < batch.lines.size(); ++i) {
    const std::string_view line = SkipBlanks(batch.lines[i]);
    if (!line.empty() && line.front() == ':' && LabelName(line) == label) {
      batch.next = i + 1;
      return;
    }
  }
  Say("Label not found");
  // A missing label ends this batch file only; one that called it goes on.
  p.batches.pop_back();
}

void DoShift(Processor& p, std::string_view) {
  // The count has no upper bound; ExpandBatchLine gives nothing for parameters past the end.
  if (!p.batches.empty()) ++p.batches.back().shift;
}

void DoCall(Processor& p, std::string_view tail) {
  // RunExternal takes this flag and clears it, then keeps the calling batch file on the stack and
  // runs the called one to its end before returning here.
  p.call_pending = true;
  ExecuteCommand(p, tail);
  // An internal command does not take the flag, so it is cleared here; left set, it would turn the
  // next batch file started into a called one.
  p.call_pending = false;
}

}  // namespace platform::child::command
