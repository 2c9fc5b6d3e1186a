#pragma once

namespace kyp {

struct terminalSize {
  int Columns = 80;
  int Lines = 24;
};

// The size of the terminal on fd as the kernel keeps it (TIOCGWINSZ); 80×24
// where fd is no terminal or its size was never set.
terminalSize terminalSizeOf(int fd);

// From this call on, a SIGWINCH raises a flag and does nothing else; calls
// after the first change nothing. The handler restarts the calls it breaks
// off, so the other threads carry on as before.
void watchResizes();

// Whether the terminal was resized since the last call; takes the flag down.
bool resized();

}  // namespace kyp
