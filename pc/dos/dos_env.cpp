// The DOS environment: the host's, except that a PATH without semicolons is
// shown in DOS form (its directories as DOS paths joined by semicolons),
// since the system splits PATH at semicolons.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/dos/internal.h"

extern char** environ;

namespace pc::dos {
namespace {

struct EnvState {
  std::string dosPath;
  std::vector<std::string> entries;
  std::vector<const char*> pointers;
};
EnvState env;

std::string DosFormPath(const char* host) {
  std::string out;
  std::string item;
  auto flush = [&] {
    if (!out.empty()) out += ';';
    if (!item.empty() && item[0] == '/') {
      out += "C:";
      for (char c : item) out += c == '/' ? '\\' : c;
    } else {
      out += item;
    }
    item.clear();
  };
  for (const char* p = host;; ++p) {
    if (*p == ':' || *p == 0) {
      flush();
      if (!*p) break;
    } else {
      item += *p;
    }
  }
  return out;
}

}  // namespace

// The entry whose name is exactly the name given. getenv would take "A=B"
// as the name A followed by "=B" and give the rest of an entry A=B=C.
static const char* Lookup(const char* name) {
  size_t n = strlen(name);
  if (n == 0 || strchr(name, '=')) return nullptr;
  for (char** e = environ; e && *e; ++e)
    if (strncmp(*e, name, n) == 0 && (*e)[n] == '=') return *e + n + 1;
  return nullptr;
}

const char* GetEnv(const char* name) {
  const char* v = Lookup(name);
  if (!v) return nullptr;
  if (strcmp(name, "PATH") == 0 && !strchr(v, ';') && strchr(v, '/')) {
    env.dosPath = DosFormPath(v);
    return env.dosPath.c_str();
  }
  return v;
}

// A host PATH names host directories: an entry of its DOS form leads back
// to the directory it was made from, whatever the drives are mapped to.
std::string PathDirectoryHost(const char* entry) {
  std::string wanted = entry;
  while (wanted.size() > 1 && (wanted.back() == '\\' || wanted.back() == '/')) wanted.pop_back();
  const char* host = getenv("PATH");
  if (host && !strchr(host, ';') && strchr(host, '/')) {
    std::string item;
    for (const char* p = host;; ++p) {
      if (*p == ':' || *p == 0) {
        std::string shown = DosFormPath(item.c_str());
        while (shown.size() > 1 && shown.back() == '\\') shown.pop_back();
        if (!item.empty() && shown == wanted) return item;
        item.clear();
        if (!*p) break;
      } else {
        item += *p;
      }
    }
  }
  return ConfiguredHostPath(entry);
}

void SetEnv(const char* name, const char* value) {
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

const char* const* Environment() {
  env.entries.clear();
  env.pointers.clear();
  for (char** e = environ; e && *e; ++e) {
    if (strncmp(*e, "PATH=", 5) == 0) {
      env.entries.push_back(std::string("PATH=") + GetEnv("PATH"));
    } else {
      env.entries.push_back(*e);
    }
  }
  for (const std::string& s : env.entries) env.pointers.push_back(s.c_str());
  env.pointers.push_back(nullptr);
  return env.pointers.data();
}

}  // namespace pc::dos
