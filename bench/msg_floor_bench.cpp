// The floor of $MSG output to a TELNET caller: for each script line that the
// output loop runs, the open, read at its position and close of pass 2, and
// for each $MSG line one send of its text, TELNET-encoded, on the connected
// socket given as descriptor argv[1]. A plain program doing only that work.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The loop of door_bench.py's output figure: 30 rounds of 1000 $MSG lines.
constexpr int kOuter = 30, kInner = 1000;

void ReadLine(const char* path, off_t at) {
  char line[129];
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0 || pread(fd, line, 128, at) < 0) std::perror(path);
  close(fd);
}

void Send(int sock, const std::string& text) {
  std::string wire;
  for (char c : text) {
    wire.push_back(c);
    if (static_cast<unsigned char>(c) == 0xFF) wire.push_back(c);
  }
  for (size_t done = 0; done < wire.size();) {
    ssize_t n = send(sock, wire.data() + done, wire.size() - done, MSG_NOSIGNAL);
    if (n <= 0) std::exit(1);
    done += static_cast<size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: msg_floor_bench SOCKET-FD SCRIPT LINE-TEXT\n");
    return 2;
  }
  int sock = std::atoi(argv[1]);
  const char* script = argv[2];
  std::string text = std::string(argv[3]) + "\r\n";
  // Where the script's seven lines start, and its end, as pass 2 reads them.
  std::vector<off_t> at;
  {
    FILE* f = std::fopen(script, "rb");
    if (!f) return 2;
    off_t pos = 0;
    at.push_back(0);
    for (int c; (c = std::fgetc(f)) != EOF;)
      if (++pos, c == '\n') at.push_back(pos);
    std::fclose(f);
  }
  if (at.size() != 8) {
    std::fprintf(stderr, "msg_floor_bench: the script is not the output loop\n");
    return 2;
  }
  ReadLine(script, at[0]);  // $SET #2 30
  ReadLine(script, at[1]);  // $:OUTER
  for (int outer = 0; outer < kOuter; ++outer) {
    ReadLine(script, at[2]);  // $SET #1 1000
    ReadLine(script, at[3]);  // $:INNER
    for (int inner = 0; inner < kInner; ++inner) {
      ReadLine(script, at[4]);  // $MSG
      Send(sock, text);
      ReadLine(script, at[5]);  // $LOOP #1 INNER
    }
    ReadLine(script, at[6]);  // $LOOP #2 OUTER
  }
  ReadLine(script, at[7]);  // the end
  close(sock);
  return 0;
}
