// Host lines on real sockets, pseudo-terminals and a loopback listen port:
// the codings, carrier, flow and the hand-over to a child.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

using namespace std::string_literals;

#include "pc/bios/bios.h"
#include "pc/com/internal.h"
#include "pc/com/serial_lines.h"
#include "pc/door/test_machine.h"
#include "pc/dos/com_device.h"
#include "pc/dos/dos.h"
#include "pc/host/descriptor_kind.h"
#include "pc/host/host_lines.h"
#include "pc/machine/machine.h"
#include "pc/machine/uart.h"

namespace {

using namespace pc::uart;
// The usual COM1 base. Reg and SetReg work on this one address, so a test whose line sits
// elsewhere calls pc::In and pc::Out with its own base.
constexpr uint16_t kBase = 0x3F8;
// pc::Now() counts in nanoseconds, as does kCarrierHoldNs, so a millisecond is 1,000,000.
constexpr int64_t kMs = 1000000;
constexpr int64_t kSecond = 1000 * kMs;

uint8_t Reg(uint16_t offset) { return pc::In(kBase + offset); }
void SetReg(uint16_t offset, uint8_t value) { pc::Out(kBase + offset, value); }

// One codec takes the whole input a byte at a time, so a sequence spread over several bytes
// depends on the state it keeps between calls. What the program would read gathers in the result;
// what the codec would send back goes to answers, if the caller wants it.
std::string Decode(pc::LineOptions o, const std::string& raw, std::string* answers = nullptr) {
  pc::LineCodec codec(o);
  std::string in, out;
  for (char c : raw) codec.Decode(static_cast<uint8_t>(c), &in, &out);
  if (answers) *answers = out;
  return in;
}

// Encode gives the number of bytes it put into wire, which may be more than one for one input
// byte; append takes just that many.
std::string Encode(pc::LineOptions o, const std::string& bytes) {
  pc::LineCodec codec(o);
  std::string out;
  for (char c : bytes) {
    char wire[pc::LineCodec::kMaxEncoded];
    out.append(wire, codec.Encode(static_cast<uint8_t>(c), wire));
  }
  return out;
}

TEST(LineCodec, TelnetAndUtf8Decoding) {
  const pc::LineOptions telnet{true, false, false}, utf8{false, true, false},
      both{true, true, false}, plain{};
  // The explicit lengths and the s suffix keep NUL bytes inside the strings, and a literal is
  // split where a hex escape would swallow the next letter, as in "\xFF" "b". For TELNET, CR NUL
  // and CR LF both come out as a single CR, while CR CR keeps both.
  struct Case {
    pc::LineOptions options;
    std::string raw, decoded;
  } cases[] = {
      {telnet, std::string("a\xFF\xFF" "b", 4), "a\xFF" "b"},
      {telnet, std::string("x\r\0y", 4), "x\ry"},
      {telnet, "x\r\ny\r\rz", "x\ry\r\rz"},
      {telnet, "\x7F", "\x08"},
      {telnet, "a\xFF\xFB\x1F" "b\xFF\xFA\x18\x00xterm\xFF\xF0" "c"s, "abc"},  // WILL NAWS, SB TTYPE
      {plain, std::string("\r\0\x7F\xFF", 4), std::string("\r\0\x7F\xFF", 4)},
      {utf8, "\xC3\xA9=\xE2\x95\x94", "\x82=\xC9"},  // é, ╔
      {utf8, "\xE2\x82\xAC!", "!"},                  // € has no CP437 form
      {utf8, "\xC3(\x80\xC1\x81", "("},              // broken sequences dropped
      {both, "\xC2\xA0\xFF\xFF", "\xFF"},            // NBSP is 0xFF; a lone IAC IAC is no UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.options, c.raw), c.decoded) << c.raw;
}

TEST(LineCodec, EncodingOffersAndAnswers) {
  EXPECT_EQ(Encode({true, false, false}, "a\xFF" "b"), "a\xFF\xFF" "b");
  EXPECT_EQ(Encode({false, true, false}, "\xC9\xCD\x01"), "\xE2\x95\x94\xE2\x95\x90\x01");
  // With both codings on, 0xFF becomes the UTF-8 pair C2 A0, which holds no IAC, so nothing is
  // doubled.
  EXPECT_EQ(Encode({true, true, false}, "\xFF"), "\xC2\xA0");
  EXPECT_EQ(Encode({}, "\xFF\x80"), "\xFF\x80");

  pc::LineCodec codec({true, false, false});
  std::string offers;
  codec.Offer(&offers);
  // The offers are WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL BINARY and DO BINARY. BINARY is option
  // 0, so without the s suffix the comparison would stop at the first NUL.
  EXPECT_EQ(offers, "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00"s);
  // The third option says that the negotiation has already taken place: the codec still speaks
  // TELNET but offers nothing again.
  pc::LineCodec negotiated({true, false, true});
  offers.clear();
  negotiated.Offer(&offers);
  EXPECT_EQ(offers, "");

  std::string answers;
  Decode({true, false, false}, "\xFF\xFB\x1F", &answers);
  EXPECT_EQ(answers, "\xFF\xFE\x1F") << "an option we do not speak is refused";
}

// A caller that repeats a request gets one answer for each change of the
// option's state, so a flood of requests asks for no output.
TEST(LineCodec, EachOptionIsAnsweredOncePerChange) {
  const std::string iac = "\xFF", will = iac + "\xFB", wont = iac + "\xFC", do_ = iac + "\xFD",
                    dont = iac + "\xFE";
  const std::string naws = "\x1F", echo = "\x01", sga = "\x03";
  // The third case sends DO, DONT, DO for a refused option. The first DO gets WONT, the DONT
  // changes nothing and stays unanswered, and the last DO is a new request, so two answers come
  // for three commands. For ECHO, already offered, the first DO is agreement and gets no reply;
  // after it, each real change gets one.
  struct Case {
    std::string raw, answers;
  } cases[] = {
      {do_ + naws + do_ + naws + do_ + naws, wont + naws},
      {will + naws + will + naws, dont + naws},
      {do_ + naws + dont + naws + do_ + naws, wont + naws + wont + naws},
      {do_ + echo + do_ + echo, ""},  // the answer to the offer
      {do_ + echo + dont + echo + dont + echo + do_ + echo + do_ + echo, wont + echo + will + echo},
      {will + sga + will + sga + wont + sga, do_ + sga + dont + sga},
  };
  for (const Case& c : cases) {
    pc::LineCodec codec({true, false, false});
    std::string offers, in, answers;
    // The offers must come first, since they set the state that the requests are judged against.
    // They go to a string of their own so that answers holds replies alone.
    codec.Offer(&offers);
    for (char ch : c.raw) codec.Decode(static_cast<uint8_t>(ch), &in, &answers);
    EXPECT_EQ(answers, c.answers) << testing::PrintToString(c.raw);
    EXPECT_EQ(in, "");
  }
}

TEST(LineCodec, ASubnegotiationOfAnyLengthIsDiscardedWhole) {
  // The doubled IAC in the middle is a data byte of the subnegotiation, so the y after it is
  // discarded too. The end comes at IAC SE (FF F0), and the text resumes with b.
  std::string sb = "a\xFF\xFA\x18" + std::string(100000, 'x') + "\xFF\xFFy\xFF\xF0" "b";
  std::string answers;
  EXPECT_EQ(Decode({true, false, false}, sb, &answers), "ab");
  EXPECT_EQ(answers, "");
}

// The door end is given to a line by its number, and the peer end plays the caller. The destructor
// closes the peer alone.
struct SocketPair {
  int door = -1, peer = -1;
  SocketPair() {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door = sv[0];
    peer = sv[1];
  }
  ~SocketPair() { close(peer); }
  // A peer that does not read is felt at once.
  void SmallBuffers() {
    int small = 4096;
    setsockopt(door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }
  // Takes whatever has arrived and returns at once. An empty string means nothing is waiting,
  // which is how tests check that output has not yet gone out.
  std::string Read() {
    std::string s;
    char buf[8192];
    ssize_t n;
    while ((n = recv(peer, buf, sizeof buf, MSG_DONTWAIT)) > 0) s.append(buf, n);
    return s;
  }
};

void Attach(int com, const std::string& value) {
  // A failed ASSERT leaves this helper, not the test that called it; the test goes on with no line
  // attached.
  std::string error;
  ASSERT_TRUE(pc::lines::AttachFromValue(com, value, &error)) << error;
}

// Each round either takes one byte or halts once, so limit bounds bytes and waits together:
// ReceiveAll(5) for a single byte leaves four rounds of waiting. It runs all its rounds even when
// the expected bytes have come, which also shows up surplus ones.
std::string ReceiveAll(int limit = 200) {
  std::string got;
  for (int i = 0; i < limit; ++i) {
    if (Reg(kLsr) & kLsrDr)
      got.push_back(static_cast<char>(Reg(kRbr)));
    else
      pc::Halt();
  }
  return got;
}

TEST(FdLine, SocketCarriesBothWaysAndItsEndDropsCarrier) {
  pc::test::BuildMachine();
  SocketPair sp;
  Attach(1, "fd:" + std::to_string(sp.door));
  EXPECT_EQ(Reg(kMsr) & (kMsrDcd | kMsrDsr | kMsrCts), kMsrDcd | kMsrDsr | kMsrCts);
  for (char c : std::string("hello")) SetReg(kThr, c);
  EXPECT_EQ(sp.Read(), "") << "output waits in the buffer until the program waits";
  // The wait is what moves buffered output to the socket; the UART writes alone leave the peer
  // with nothing.
  pc::Halt();
  EXPECT_EQ(sp.Read(), "hello");

  ASSERT_EQ(write(sp.peer, "k\xFF", 2), 2);
  EXPECT_EQ(ReceiveAll(20), "k\xFF");

  ASSERT_EQ(write(sp.peer, "z", 1), 1);
  shutdown(sp.peer, SHUT_WR);
  EXPECT_EQ(ReceiveAll(5), "z") << "a key sent just before the hang-up is still read";
  // This read is for its effect: on a UART, reading the modem status register clears its change
  // bits.
  Reg(kMsr);
  int64_t start = pc::Now();
  while ((Reg(kMsr) & kMsrDcd) && pc::Now() < start + kSecond) pc::Halt();
  EXPECT_FALSE(Reg(kMsr) & kMsrDcd);
  EXPECT_LE(pc::Now() - start, kCarrierHoldNs + 60 * kMs);
  uint64_t halts = pc::test::HaltCount();
  for (int i = 0; i < 3; ++i) pc::Halt();
  EXPECT_EQ(pc::test::HaltCount() - halts, 3u);
}

// Writes until the host takes no more: CTS stays off across a wait.
void Stuff(char c) {
  // The inner loop fills the line's own buffer until CTS drops, then Halt lets the host take some
  // of it. If CTS returns, the socket still had room and another round is needed. CTS still off
  // after the wait means that both are full. The count of rounds keeps a peer that goes on taking
  // data from looping here forever.
  for (int round = 0; round < 100; ++round) {
    while (Reg(kMsr) & kMsrCts) SetReg(kThr, c);
    pc::Halt();
    if (!(Reg(kMsr) & kMsrCts)) return;
  }
  ADD_FAILURE() << "the host took everything";
}

// A caller who half-closes still reads: what the door sent before carrier
// dropped reaches it; what it sends after is not sent.
TEST(FdLine, AfterAHalfCloseOutputGoesOnUntilCarrierDrops) {
  pc::test::BuildMachine();
  SocketPair sp;
  Attach(1, "fd:" + std::to_string(sp.door));
  ASSERT_EQ(write(sp.peer, "z", 1), 1);
  shutdown(sp.peer, SHUT_WR);
  EXPECT_EQ(ReceiveAll(5), "z");
  std::string answer(3000, 'a');
  for (char c : answer) SetReg(kThr, c);
  std::string got;
  int64_t start = pc::Now();
  // The peer reads on each round, so output is not held back by a full socket while the carrier
  // hold runs. The time limit ends the loop if carrier never drops, and the check below then
  // fails.
  while ((Reg(kMsr) & kMsrDcd) && pc::Now() < start + kSecond) {
    pc::Halt();
    got += sp.Read();
  }
  EXPECT_FALSE(Reg(kMsr) & kMsrDcd);
  for (char c : std::string("late")) SetReg(kThr, c);
  // These waits give the late bytes their chance to go out; the exact comparison with answer then
  // shows that none did.
  for (int i = 0; i < 3; ++i) pc::Halt();
  got += sp.Read();
  EXPECT_EQ(got, answer);
}

// The door's TELNET answers go through the output buffer's limit with
// everything else: a full buffer loses an answer whole, never part of it.
TEST(FdLine, TelnetAnswersAreLostWholeWhenTheBufferIsFull) {
  pc::test::BuildMachine();
  SocketPair sp;
  sp.SmallBuffers();
  Attach(1, "fd:" + std::to_string(sp.door) + ",telnet");
  Reg(kLsr);  // the first access starts the line: the offers go out
  // The filler is free of 0xFF, so in what the peer receives each FF that starts a command can be
  // recognised as one.
  for (int i = 0; i < 40000; ++i) SetReg(kThr, 'a');  // far more than the buffer and the socket take
  std::string requests;
  // Two hundred different options, 5 to 204, each asked for once: the rule of one answer per
  // change holds none of them back, and the options that the door offers itself (0, 1 and 3) are
  // left out. Each request calls for a WONT.
  for (int option = 5; option < 205; ++option) requests += "\xFF\xFD"s + static_cast<char>(option);
  ASSERT_EQ(write(sp.peer, requests.data(), requests.size()), static_cast<ssize_t>(requests.size()));
  EXPECT_EQ(ReceiveAll(100), "");  // a few seconds: the peer is not yet taken for frozen
  // With no request left unread in the socket, answers that are absent below were dropped on the
  // way out and not merely still to come.
  int unread = -1;
  ioctl(sp.door, FIONREAD, &unread);
  EXPECT_EQ(unread, 0) << "the door read every request";
  std::string got;
  for (int i = 0; i < 200; ++i) {
    pc::Halt();
    got += sp.Read();
  }
  size_t answers = 0;
  // A command is three bytes: IAC, a verb from 251 to 254, and the option. The size is checked
  // before the verb is read, and the step of two plus the loop's own one moves past the whole
  // command. The offers use verbs 251 and 253, so counting 252 (WONT) counts answers to the
  // requests.
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != '\xFF') continue;
    ASSERT_LE(i + 2, got.size() - 1) << "a command cut at the end";
    uint8_t verb = static_cast<uint8_t>(got[i + 1]);
    EXPECT_TRUE(verb >= 251 && verb <= 254) << "a command cut at " << i;
    if (verb == 252) ++answers;
    i += 2;
  }
  EXPECT_LT(answers, 200u) << "a full buffer had room for every answer";
}

TEST(FdLine, FullBufferHoldsCtsAndAFrozenPeerIsGoneAfterAMinute) {
  pc::test::BuildMachine();
  SocketPair sp;
  sp.SmallBuffers();
  Attach(1, "fd:" + std::to_string(sp.door));
  Stuff('x');
  for (int i = 0; i < 10000; ++i) SetReg(kThr, 'y');  // lost, never a hang

  // The peer takes some, then freezes with output waiting.
  EXPECT_FALSE(sp.Read().empty());
  // The moment of the peer's last read is the earliest start of the minute. The exact start lies
  // between here and stuffed, so the checks below use lastTaken for the lower bound and stuffed
  // for the upper one.
  int64_t lastTaken = pc::Now();
  // The read above made room, so the line is filled again to leave output waiting while the peer
  // stays silent.
  Stuff('z');
  int64_t stuffed = pc::Now();
  EXPECT_LT(stuffed - lastTaken, kSecond);
  while ((Reg(kMsr) & kMsrDcd) && pc::Now() < stuffed + 70 * kSecond) pc::Halt();
  EXPECT_FALSE(Reg(kMsr) & kMsrDcd);
  EXPECT_GE(pc::Now(), lastTaken + 60 * kSecond);
  EXPECT_LE(pc::Now(), stuffed + 60 * kSecond + kCarrierHoldNs + pc::TickNs(1));
  EXPECT_TRUE(Reg(kMsr) & kMsrCts) << "a gone peer holds nothing up";
  std::string got = sp.Read();
  // Of the 10000 bytes written with CTS off, fewer than 1024 may get through; the test does not
  // ask for none.
  EXPECT_LT(std::count(got.begin(), got.end(), 'y'), 1024) << "bytes to a full buffer are lost";
}

TEST(FdLine, CtsComesBackBelowAQuarter) {
  pc::test::BuildMachine();
  SocketPair sp;
  sp.SmallBuffers();
  Attach(1, "fd:" + std::to_string(sp.door));
  while (Reg(kMsr) & kMsrCts) SetReg(kThr, 'x');
  std::string got;
  // Reading comes before the wait, so that the socket has room when Halt passes on more of the
  // buffer. Once enough has drained, CTS returns and ends the loop.
  for (int i = 0; i < 200 && !(Reg(kMsr) & kMsrCts); ++i) {
    got += sp.Read();
    pc::Halt();
  }
  EXPECT_TRUE(Reg(kMsr) & kMsrCts);
  got += sp.Read();
  pc::Halt();
  got += sp.Read();
  EXPECT_EQ(got.find_first_not_of('x'), std::string::npos);
  // Everything here was written while CTS was on, so the line took more than 3072 bytes before it
  // first asked the program to stop.
  EXPECT_GT(got.size(), 3072u);
}

TEST(FdLine, RefusesWhatIsNoLine) {
  pc::test::BuildMachine();
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  // Cases for COM1 get the error of their own value even though COM1 has a line by then. The last
  // case needs that line, because COM2 asks for the address it holds.
  struct Case {
    int com;
    std::string value, error;
  } cases[] = {
      {1, "fd:" + std::to_string(pipefd[0]), "is not a socket or a terminal"},
      {1, "fd:999", "descriptor 999 is not open"},
      {1, "fd:x", "fd: needs a descriptor number"},
      {1, "tty:/nonexistent/tty", "cannot open /nonexistent/tty"},
      {1, "tty:/dev/null", "/dev/null is not a terminal"},
      {1, "modem", "not a line"},
      {1, "stdio,zip", "unknown option \"zip\""},
      {1, "listen:2323", "listen: needs ADDR:PORT"},
      {5, "stdio", "COM5 has no usual address: add @BASE:IRQ"},
      {2, "stdio@3F8:4", "address 3F8h is taken by COM1"},
  };
  SocketPair taken;
  Attach(1, "fd:" + std::to_string(taken.door) + "@3F8:4");  // for the last case
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(pc::lines::AttachFromValue(c.com, c.value, &error)) << c.value;
    // The expected text is looked for inside the message, which may say more around it.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.value << ": " << error;
  }
  close(pipefd[0]);
  close(pipefd[1]);
}

TEST(FdLineDeathTest, AValueNamingNothingEndsStartUp) {
  // The statement runs in a child process, so neither the variable nor the machine built there
  // reaches the other tests.
  EXPECT_EXIT(
      {
        setenv("VYX_COM2", "fd:77", 1);
        pc::test::BuildMachine();
        pc::AttachLinesFromEnvironment();
      },
      testing::ExitedWithCode(255), "VYX_COM2=fd:77: descriptor 77 is not open\n");
}

TEST(FdLine, PlacementOptionsAndTheHandOverToAChild) {
  pc::test::BuildMachine();
  SocketPair sp;
  Attach(1, "fd:" + std::to_string(sp.door) + ",telnet,utf8@2E0:5");
  // The suffix @2E0:5 moves the port to base 2E0h and IRQ 5, leaving the usual address empty. That
  // is why this test goes through pc::In and pc::Out.
  EXPECT_FALSE(pc::IoMapped(0x3F8));
  pc::Uart* uart = pc::lines::ComUart(1);
  ASSERT_NE(uart, nullptr);
  EXPECT_EQ(uart->base(), 0x2E0);
  EXPECT_EQ(uart->irq(), 5);
  pc::In(0x2E0 + kMsr);  // opens the port: the TELNET offers go out
  pc::Out(0x2E0 + kThr, 0xC9);
  ASSERT_EQ(write(sp.peer, "a", 1), 1);

  auto lines = pc::LinesForChild();
  EXPECT_EQ(sp.Read(), "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00\xE2\x95\x94"s)
      << "flushed before the child starts";
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].com, 1);
  // The value is what a child would attach from: the same options and placement, plus negotiated,
  // because the offers have gone out and must not be repeated.
  EXPECT_EQ(lines[0].value, "fd:" + std::to_string(lines[0].fd) + ",telnet,utf8,negotiated@2E0:5");
  // Close-on-exec must be off, or the descriptor would be gone once the child's program starts.
  EXPECT_EQ(fcntl(lines[0].fd, F_GETFD) & FD_CLOEXEC, 0);
  for (int i = 0; i < 5; ++i) pc::Halt();
  char c;
  // The byte written before the hand-over is still in the socket after five waits. MSG_PEEK looks
  // without taking it, so the line can read it again below.
  EXPECT_EQ(recv(sp.door, &c, 1, MSG_PEEK | MSG_DONTWAIT), 1) << "nothing read ahead for the child";

  // The driver's next open takes the line back.
  for (int i = 0; i < 5 && !(pc::In(0x2E0 + kLsr) & kLsrDr); ++i) pc::Halt();
  EXPECT_EQ(pc::In(0x2E0 + kRbr), 'a');
}

TEST(FdLine, ComDeviceSpeaksTheLineOptions) {
  pc::test::BuildMachine();
  SocketPair sp;
  Attach(3, "fd:" + std::to_string(sp.door) + ",telnet,negotiated");
  pc::CharDevice* dev = pc::OpenComDevice(3);
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(pc::OpenComDevice(4), nullptr);
  size_t put = 0, got = 0;
  EXPECT_EQ(dev->Write("a\xFF\r\n", 4, &put), pc::dos::kOk);
  // The count is of the program's bytes, not of those on the wire: four are accepted while five go
  // out, because FF is doubled. Unlike the UART path, the device's output arrives with no Halt
  // between.
  EXPECT_EQ(put, 4u);
  EXPECT_EQ(sp.Read(), "a\xFF\xFF\r\n");
  ASSERT_EQ(write(sp.peer, "x\xFF\xFB\x01y\r\n", 7), 7);
  char buf[16];
  std::string in;
  // One read may bring less than everything, so it repeats until three bytes are in, or an error
  // or an empty read ends it. The WILL ECHO in the middle vanishes and CR LF becomes CR.
  while (in.size() < 3 && dev->Read(buf, sizeof buf, &got) == pc::dos::kOk && got > 0)
    in.append(buf, got);
  EXPECT_EQ(in, "xy\r");
  shutdown(sp.peer, SHUT_WR);
  EXPECT_EQ(dev->Read(buf, sizeof buf, &got), pc::dos::kOk);
  EXPECT_EQ(got, 0u) << "the end of the caller's input";
}

// The device belongs to the port: a DOS handle closed on it leaves it whole
// for the next open, and a handle keeps reaching the line that COMn has.
TEST(FdLine, ComHandlesOpenedAgainReachTheLine) {
  pc::test::BuildMachine();
  SocketPair sp;
  Attach(3, "fd:" + std::to_string(sp.door));
  for (const char* text : {"one", "two", "three"}) {
    int handle = -1;
    ASSERT_EQ(pc::dos::Open("COM3", pc::dos::kAccessReadWrite, &handle), pc::dos::kOk);
    size_t put = 0;
    EXPECT_EQ(pc::dos::Write(handle, text, strlen(text), &put), pc::dos::kOk);
    EXPECT_EQ(put, strlen(text));
    EXPECT_EQ(pc::dos::Close(handle), pc::dos::kOk);
    EXPECT_EQ(sp.Read(), text);
  }
}

struct Pty {
  int master = -1, slave = -1;
  Pty() {
    // The slave side can be opened only after grantpt and unlockpt. O_NOCTTY keeps the terminal
    // from becoming the test's controlling one.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (master >= 0) close(master);
  }
};

TEST(TtyLine, RawWhileAttachedAndRestoredAtTheEnd) {
  pc::test::BuildMachine();
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  termios before;
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  // Terminal settings belong to the terminal and not to a descriptor, so this duplicate sees what
  // the line sets, and stays usable after the line has been reset.
  int probe = dup(pty.slave);
  Attach(1, "fd:" + std::to_string(pty.slave));
  termios raw;
  ASSERT_EQ(tcgetattr(probe, &raw), 0);
  EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO));
  EXPECT_TRUE(raw.c_cflag & CLOCAL);
  EXPECT_FALSE(raw.c_cflag & (HUPCL | CRTSCTS));
  EXPECT_FALSE(raw.c_iflag & IXON);

  EXPECT_EQ(Reg(kMcr) & (kMcrDtr | kMcrRts), kMcrDtr | kMcrRts);
  ASSERT_EQ(write(pty.master, "q\x13\x11", 3), 3);
  EXPECT_EQ(ReceiveAll(20), "q\x13\x11") << "XON and XOFF reach the driver";
  SetReg(kThr, '\n');
  pc::Halt();
  char buf[8];
  EXPECT_EQ(read(pty.master, buf, sizeof buf), 1) << "no output processing: LF stays LF";

  pc::ResetLines();
  termios after;
  ASSERT_EQ(tcgetattr(probe, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  close(probe);
}

TEST(TtyLine, ClosedOtherSideIsAHangUp) {
  pc::test::BuildMachine();
  Pty pty;
  Attach(1, "fd:" + std::to_string(pty.slave));
  EXPECT_TRUE(Reg(kMsr) & kMsrDcd);
  close(pty.master);
  // Marks the master as closed, so the destructor does not close a number that may by then belong
  // to something else.
  pty.master = -1;
  int64_t start = pc::Now();
  while ((Reg(kMsr) & kMsrDcd) && pc::Now() < start + kSecond) pc::Halt();
  EXPECT_FALSE(Reg(kMsr) & kMsrDcd);
}

// A BBS's drop file names the caller's line after the driver has opened the
// port: the line is plugged in as a cable, and what the driver set stays.
TEST(LateLine, PlugsIntoAPortInUseAsACable) {
  pc::test::BuildMachine();
  // A null line gives COM1 its UART with nothing connected: the registers answer, but there is no
  // carrier and HasLine is false.
  pc::lines::Plug(1, nullptr, kBase, 4);
  SetReg(kIer, kIerRx | kIerModem);
  SetReg(kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  Reg(kMsr);
  EXPECT_FALSE(Reg(kMsr) & kMsrDcd);
  EXPECT_FALSE(pc::HasLine(1));
  SocketPair sp;
  std::string error;
  ASSERT_TRUE(pc::AttachLine(1, "fd:" + std::to_string(sp.door) + ",telnet", &error)) << error;
  EXPECT_TRUE(pc::HasLine(1));
  EXPECT_EQ(Reg(kIer), kIerRx | kIerModem);
  EXPECT_EQ(Reg(kMcr), kMcrDtr | kMcrRts | kMcrOut2);
  // Both bits are taken from one read, because reading the register clears the change bit.
  EXPECT_EQ(Reg(kMsr) & (kMsrDcd | kMsrDdcd), kMsrDcd | kMsrDdcd) << "carrier rises as a change";
  pc::Halt();
  EXPECT_EQ(sp.Read(), "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00"s)
      << "a port already open starts its line: the TELNET offers go out";
  ASSERT_EQ(write(sp.peer, "\x7F", 1), 1);
  EXPECT_EQ(ReceiveAll(20), "\x08");

  SocketPair second;
  EXPECT_FALSE(pc::AttachLine(1, "fd:" + std::to_string(second.door), &error));
  EXPECT_EQ(error, "COM1 has its line already");
  EXPECT_FALSE(pc::AttachLine(1, "stdout", &error));
}

TEST(LateLine, OnlyADescriptorOfTheRightKindCounts) {
  SocketPair connected;
  int listening = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listening, 1), 0);
  int unconnected = socket(AF_INET, SOCK_STREAM, 0);
  int datagram = socket(AF_INET, SOCK_DGRAM, 0);
  int file = open("/proc/self/status", O_RDONLY);
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  Pty pty;
  // A number that was open a moment ago and is not now. It is made last, so nothing opened later
  // can take the number over.
  int closed = dup(file);
  close(closed);
  struct Case {
    const char* what;
    // Wider than int for the case past its range: 1L << 40 cut down to int would be 0, which may
    // well be an open descriptor.
    long fd;
    pc::Descriptor kind;
  } cases[] = {
      {"connected socket", connected.door, pc::Descriptor::ConnectedSocket},
      {"listening socket", listening, pc::Descriptor::Other},
      {"unconnected socket", unconnected, pc::Descriptor::Other},
      {"datagram socket", datagram, pc::Descriptor::Other},
      {"file", file, pc::Descriptor::Other},
      {"pipe", pipes[0], pc::Descriptor::Other},
      {"terminal", pty.slave, pc::Descriptor::Terminal},
      {"closed", closed, pc::Descriptor::Other},
      {"negative", -1, pc::Descriptor::Other},
      {"past int", 1L << 40, pc::Descriptor::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pc::KindOfDescriptor(c.fd), c.kind);
  }
  for (int fd : {listening, unconnected, datagram, file, pipes[0], pipes[1]}) close(fd);
}

// Binding to port 0 lets the system choose a port, and getsockname tells which. The socket is
// closed again so that the line can bind the port itself.
int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

TEST(ListenLine, BindsAndTakesItsCallerAtTheFirstOpenAndSpeaksTelnet) {
  pc::test::BuildMachine();
  int port = FreePort();
  Attach(2, "listen:127.0.0.1:" + std::to_string(port));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int early = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_NE(connect(early, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << "nothing bound before the open";
  close(early);
  // The caller dials while the first access waits for it.
  int client = -1;
  // The first access to the port waits for a caller, so the dialling needs its own thread. It
  // retries every 10 ms, up to 500 times, because nothing listens until that access begins. client
  // is read only after join.
  std::thread dial([&] {
    for (int i = 0; i < 500; ++i) {
      int s = socket(AF_INET, SOCK_STREAM, 0);
      if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        client = s;
        [[maybe_unused]] ssize_t n = write(s, "\xFF\xFD\x01hi\x7F\r\0", 7);
        return;
      }
      close(s);
      usleep(10000);
    }
  });

  EXPECT_TRUE(pc::In(0x2F8 + kMsr) & kMsrDcd) << "accepted at the first access";
  dial.join();
  ASSERT_GE(client, 0);
  std::string got;
  for (int i = 0; i < 50 && got.size() < 4; ++i) {
    if (pc::In(0x2F8 + kLsr) & kLsrDr)
      got.push_back(static_cast<char>(pc::In(0x2F8 + kRbr)));
    else
      pc::Halt();
  }
  // DO ECHO is taken as the reply to the offer and never reaches the program, and DEL arrives as a
  // backspace, which leaves four bytes.
  EXPECT_EQ(got, "hi\x08\r");
  pc::Out(0x2F8 + kThr, 0xFF);
  pc::Halt();
  pollfd p{client, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  char buf[64];
  ssize_t n = recv(client, buf, sizeof buf, 0);
  std::string wire(buf, n > 0 ? n : 0);
  EXPECT_EQ(wire.substr(0, 12), "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00"s);
  EXPECT_EQ(wire.substr(wire.size() - 2), "\xFF\xFF");

  int second = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_NE(connect(second, reinterpret_cast<sockaddr*>(&a), sizeof a), 0)
      << "one caller: the port stops listening";
  close(second);
  close(client);
}

}  // namespace
