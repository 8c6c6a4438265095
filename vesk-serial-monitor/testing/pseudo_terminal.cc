// A raw pseudo-terminal for the stand-ins of a board.
#include "testing/pseudo_terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>

#include <stdexcept>

PseudoTerminal openRawPseudoTerminal() {
  PseudoTerminal pty;
  char name[256] = {};
  if (openpty(&pty.master, &pty.slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  pty.path = name;
  // Close-on-exec on both ends means a spawned program cannot keep the line open, so closing it
  // here reaches the far side as a hang-up.
  fcntl(pty.master, F_SETFD, FD_CLOEXEC);
  fcntl(pty.slave, F_SETFD, FD_CLOEXEC);
  termios raw{};
  // The settings are read and written through the slave end. cfmakeraw turns off echo, line
  // editing and character translation.
  tcgetattr(pty.slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(pty.slave, TCSANOW, &raw);
  return pty;
}
