// What vyx-check tells beyond the door's check: each fault and each warning
// of a script with the file's own line number, for an editor to jump to.
#pragma once

#include <string>
#include <vector>

#include "interp/script_check.h"

struct Finding {
  int fileLine;
  std::string text;  // "Unrecognized command", "warning: ..."
  bool warning;
};

// Watches pass 1 over one script. Lines the door splits at 128 characters
// count as one line of the file here.
class Findings : public CheckWatcher {
 public:
  void Line(int lineNumber, int32_t pos, int32_t next) override;
  void Fault(int code) override;
  void Checked(bool faulty) override;
  // After the pass, when every label is known: the jumps to none.
  void FinishAfterPass();
  // In the order of the file's lines.
  const std::vector<Finding>& All();
  bool AnyWarning() const;

 private:
  void Warn(const std::string& text);
  void WarnWords(const char* operands, bool dosLine);

  struct Jump {
    int fileLine;
    std::string label;
  };
  std::vector<Finding> found_;
  std::vector<Jump> jumps_;
  int fileLine_ = 0;
  bool pieceEndedLine_ = true;  // the line read before ended with its line feed
  bool rest_ = false;           // this line is the rest of a split one
};
