// The console terminal's settings as the program found them, remembered by
// whichever part of pc/ changes them first and put back once at the end.
#pragma once

namespace pc::terminal {

// Remembers the settings of the terminal on fd, unless already remembered.
void RememberModes(int fd);
// Puts the remembered settings back (on the descriptor remembered).
void RestoreModes();
// Around a child program that inherits the terminal: the settings as found
// while it runs, the program's own again after it.
void SuspendModes();
void ResumeModes();
// Sets the terminal on fd to read keys one byte at a time without echo;
// signals and output processing stay as they are.
bool SetKeyMode(int fd);

}  // namespace pc::terminal
