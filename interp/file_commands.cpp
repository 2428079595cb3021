// Caller output and text-file commands: $MSG sends a line, $READ reads one
// line of a file, $WRITE appends a line, $POST appends a dated entry.
#include <cstring>

#include "console/output.h"
#include "interp/checker.h"
#include "interp/commands.h"
#include "interp/tokenizer.h"
#include "interp/variables.h"
#include "pc/dos/dos.h"

namespace {

constexpr int kReadPiece = 128;  // 127 characters a read
constexpr int kPostField = 45;
constexpr int kPostText = 40;
constexpr char kEof[] = "*** EOF ***";

bool IsPlus(const char* word) { return std::strcmp(word, "+") == 0; }

// Writes text to a file opened for appending and closes it; a failed write
// or flush is reported as the file's failure, so a lost line never passes as
// written. An operand that failed (e) leaves the file as opened.
int FinishAppend(pc::dos::Stream* f, int e, const char* text) {
  int put = e ? pc::dos::kOk : pc::dos::Fputs(text, f);
  int closed = pc::dos::Fclose(f);
  if (e) return e;
  return put == pc::dos::kOk && closed == pc::dos::kOk ? 0 : kErrOutputFile;
}

}  // namespace

void SendValue(const char* text) {
  // SendText formats into 511 characters at most: longer texts go in pieces.
  char piece[512];
  size_t length = std::strlen(text);
  for (size_t at = 0; at < length; at += sizeof piece - 1) {
    size_t n = length - at < sizeof piece - 1 ? length - at : sizeof piece - 1;
    std::memcpy(piece, text + at, n);
    piece[n] = 0;
    SendText("%s", piece);
  }
}

// A trailing "+" keeps the next output on the same line and drops the blank
// before it; a leading "+" stands for one blank. Elsewhere "+" is text. The
// test is made on the word as written.
int ComposeMessage(int first, const char* lineEnd, char* out, int cap) {
  int n = 0;
  out[0] = 0;
  int last = WordTable.count - 1;
  bool trailingPlus = last >= first && IsPlus(Word(last));
  for (int k = first; k <= last; ++k) {
    const char* w = Word(k);
    if (k == last && IsPlus(w)) continue;
    if (k == first && IsPlus(w)) {
      Append(out, &n, cap, " ");
      continue;
    }
    char value[kStrVarSize];
    if (int e = StrValue(w, value)) return e;
    Append(out, &n, cap, value);
    if (k != last && !(k == last - 1 && trailingPlus)) Append(out, &n, cap, " ");
  }
  if (!trailingPlus) Append(out, &n, cap, lineEnd);
  return 0;
}

int DoMsg(int32_t&) {
  char text[kWorkSize];
  if (int e = ComposeMessage(1, "\r\n", text, sizeof text)) return e;
  SendValue(text);
  return 0;
}

// Index + 1 reads of at most 127 characters each; a long line counts as
// several, and what is left of it is the next line.
int DoRead(int32_t&) {
  char name[kStrVarSize];
  if (int e = StrValue(Word(1), name)) return e;
  if (int e = CheckNumParam(Word(2))) return e;
  if (int e = CheckStrVarName(Word(3))) return e;
  int16_t index;
  int slot;
  if (int e = NumValue(Word(2), &index)) return e;
  if (int e = StrVarIndex(Word(3), &slot)) return e;
  pc::dos::Stream* f = pc::dos::Fopen(name, "r");
  if (!f) return kErrOutputFile;
  char line[kReadPiece];
  char* got = pc::dos::FgetsNth(f, index > 0 ? index : 0, line, sizeof line);
  pc::dos::Fclose(f);
  if (!got) {
    StoreStr(slot, kEof);
    return 0;
  }
  size_t n = std::strlen(line);
  if (n > 0 && line[n - 1] == '\n') line[n - 1] = 0;
  StoreStr(slot, line);
  return 0;
}

namespace {
// The file that word 1 names, opened for appending; 0 or the error.
int OpenAppendTarget(pc::dos::Stream** f) {
  char name[kStrVarSize];
  if (int e = StrValue(Word(1), name)) return e;
  *f = pc::dos::Fopen(name, "a");
  return *f ? 0 : kErrOutputFile;
}
}  // namespace

int DoWrite(int32_t&) {
  pc::dos::Stream* f = nullptr;
  if (int e = OpenAppendTarget(&f)) return e;
  char text[kWorkSize];
  int e = ComposeMessage(2, "\n", text, sizeof text);
  return FinishAppend(f, e, text);
}

// The entry's first 40 characters in a field of 45 full stops, then the date
// and time. The file is opened before the entry's words are resolved, as
// $WRITE does.
int DoPost(int32_t&) {
  pc::dos::Stream* f = nullptr;
  if (int e = OpenAppendTarget(&f)) return e;
  char text[kWorkSize];
  int e = JoinWords(2, text, sizeof text);
  char entry[kPostField + 25 + 2];
  std::memset(entry, '.', kPostField);
  size_t n = std::strlen(text);
  std::memcpy(entry, text, n < kPostText ? n : kPostText);
  pc::dos::DateTimeText(entry + kPostField);
  std::strcat(entry, "\n");
  return FinishAppend(f, e, entry);
}
