// Test support: a scratch directory of real files for one test (or one
// fuzz run), removed at the end.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

// A fresh scratch directory, /tmp/PREFIX-XXXXXX, removed with everything in
// it when the object goes; Enter() works in it until then.
class Scratch {
 public:
  explicit Scratch(const std::string& prefix = "vyx-test") {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    path_ = pattern;
  }
  ~Scratch() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) {
    }
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  // Makes the directory the current one; the old one comes back at the end.
  bool Enter() {
    if (old_.empty()) old_ = std::filesystem::current_path().string();
    return chdir(path_.c_str()) == 0;
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& text, mode_t mode = 0644) const {
    std::ofstream(*this / name, std::ios::binary) << text;
    chmod((*this / name).c_str(), mode);
  }
  void MakeDir(const std::string& name) const { std::filesystem::create_directories(*this / name); }
  bool Exists(const std::string& name) const {
    struct stat st;
    return lstat((*this / name).c_str(), &st) == 0;
  }
  std::string Read(const std::string& name) const {
    std::ifstream f(*this / name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

 private:
  std::string path_;
  std::string old_;
};

}  // namespace testsupport
