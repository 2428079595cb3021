// Test support: runs one of the built programs as a user would, with its
// output and exit status, in a scratch directory of real files.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scratch_dir.h"

extern char** environ;

namespace testsupport {

struct RunResult {
  int status = -1;
  std::string out;
};

inline std::string BinaryPath(const char* program) {
  const char* dir = getenv("VYX_BINARY_DIR");
  return std::string(dir ? dir : VYX_BINARY_DIR) + "/" + program;
}

// Runs program (a path) with the arguments, in the directory cwd, with the
// extra "NAME=value" entries put over the environment, standard input from
// the text input, and standard output and error together in out.
inline RunResult Run(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd = "", const std::string& input = "",
                     const std::vector<std::string>& env = {}) {
  RunResult result;
  int out[2], in[2];
  if (pipe(out) != 0 || pipe(in) != 0) return result;
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& x : env)
      if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
    if (!replaced) envText.push_back(entry);
  }
  for (const std::string& x : env) envText.push_back(x);
  std::vector<char*> envp, argv;
  for (std::string& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText{program};
  argText.insert(argText.end(), args.begin(), args.end());
  for (std::string& s : argText) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(in[0]); close(in[1]); close(out[0]); close(out[1]);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (!input.empty()) {
    ssize_t ignored = write(in[1], input.data(), input.size());
    (void)ignored;
  }
  close(in[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace testsupport
