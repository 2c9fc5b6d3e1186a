/*
 * Checks what the operator sees, and the helpers behind it. The view tests feed events to a table
 * view, capture what it writes to stdout and, for the full run, replay those bytes through
 * screenOf, a small terminal model, so that the final screen is compared and not the control
 * codes. The captured stdout is no terminal, so each drawing falls back to 80 by 24, which the
 * model's 24 rows match. The other tests run lists of cases straight through the layout, name,
 * width, screen kind and size functions. The last one also changes state of the whole process: the
 * SIGWINCH handler and its flag.
 */
#include <algorithm>
#include <csignal>
#include <regex>

#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include "display_width.h"
#include "screen_kind.h"
#include "serial/testing/pty_pair.h"
#include "short_names.h"
#include "station_view.h"
#include "support/stdout_capture.h"
#include "table_layout.h"
#include "terminal_size.h"

namespace kyp {
namespace {

// What a terminal of 24 lines shows after text, for the controls the table
// uses: cursor home, carriage return, line end (taken as the terminal driver
// takes it, to the next line's start), clearing to the end of the line and of
// the screen, and colours, which are dropped. Any other control byte stands
// as "<ctl>", since a terminal would act on it. The screen's lines up to the
// last that holds anything; times read 0:00, however long the test took.
std::string screenOf(const std::string& text) {
  // A cell holds one whole character with its continuation bytes, so that a column index counts
  // characters and not bytes.
  std::vector<std::vector<std::string>> rows(24);  // a character a column
  size_t row = 0, column = 0;
  static const std::regex kControl("^\x1b\\[([0-9;]*)([A-Za-z])");
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::smatch control;
    // The match keeps iterators into rest, so rest has to be a named string that outlives the
    // branches below. Twelve bytes are enough for the controls the table writes, and the anchored
    // pattern matches only at i.
    const std::string rest = text.substr(i, 12);
    if (c == '\n') {
      column = 0;
      // Below the last row the screen scrolls: the top row goes, an empty one comes in, and the
      // cursor stays on row 23. The 23 line feeds of a first drawing go from row 0 to row 23 and
      // so don't scroll yet.
      if (++row < rows.size()) continue;
      rows.erase(rows.begin());
      rows.emplace_back();
      --row;
    } else if (c == '\r') {
      column = 0;
    } else if (std::regex_search(rest, control, kControl)) {
      const std::string command = control[2];
      if (command == "H") row = column = 0;
      // Both commands cut the current row at the cursor. The min keeps resize from lengthening a
      // row that already ends before it.
      if (command == "K" || command == "J") rows[row].resize(std::min(rows[row].size(), column));
      if (command == "J") std::fill(rows.begin() + row + 1, rows.end(), std::vector<std::string>{});
      // One less than the length, since the loop's own step takes the last byte: "\x1b[K" is three
      // bytes, so i moves by two here. Colours match no command above and are dropped by this skip
      // alone.
      i += control.length(0) - 1;
    } else {
      std::string cell(1, c);
      // An escape byte that starts no control the pattern knows lands here too, so one that leaks
      // from a device's name shows up in the comparison.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) cell = "<ctl>";
      // Bytes of the form 10xxxxxx continue a UTF-8 character: "é" is two bytes and becomes one
      // cell.
      while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xc0) == 0x80) {
        cell += text[++i];
      }
      // Grows the row only when writing at its end. Elsewhere the old cell is overwritten, as when
      // a drawing goes over the last one.
      if (rows[row].size() <= column) rows[row].resize(column + 1);
      rows[row][column++] = cell;
    }
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string screen;
  for (const auto& r : rows) {
    for (const std::string& cell : r) screen += cell;
    screen += "\n";
  }
  // The spaces on both sides keep the match to the time column: a slot such as usb-0:1.1 has none
  // before its digits.
  return std::regex_replace(screen, std::regex(" [0-9]+:[0-9]{2} "), " 0:00 ");
}

// An event as the view receives it. Without a device the table shows "-" for the identity.
stationEvent on(const std::string& slot, std::optional<std::string> device, eventKind kind,
                std::string bundle = "") {
  stationEvent e = makeEvent(kind, std::move(bundle));
  e.Slot = slot;
  e.Device = std::move(device);
  return e;
}

// What the operator sees at the end of a run: each slot once; a device that
// finished keeps its outcome when its restart takes it off the slot; names
// from outside escaped, in the table and in the summary alike; every
// column lined up by characters, not bytes; the counts under the rows and the
// summary once, below the table.
TEST(TableView, ShowsEachSlotsOutcomeEscapedAndAligned) {
  // Printed raw, the sequence inside this name would clear the screen.
  const std::string hostile = "KYP\x1b[2J1";
  stationEvent failed = on("usb-1", hostile, eventKind::failed, "firmware");
  // The table rewords this error for the operator, as "refused the firmware: ...", while the
  // summary quotes it as it stands, so the expected screen holds both forms.
  failed.Error = "device: bad\anews";
  // The first two slots reach an outcome before they are gone and so keep it. usb-2 is only found
  // and then gone, so no end time is set and its state does become "gone". The rows follow the
  // order of the three found events.
  const stationEvent events[] = {
      on("usb-1", hostile, eventKind::found),
      on("usb-\u00e4", "KYP\u00e9", eventKind::found),
      on("usb-2", std::nullopt, eventKind::found),
      on("usb-1", hostile, eventKind::sending, "firmware"),
      on("usb-\u00e4", "KYP\u00e9", eventKind::sending, "firmware"),
      failed,
      on("usb-\u00e4", "KYP\u00e9", eventKind::done),
      on("usb-1", hostile, eventKind::gone),
      on("usb-\u00e4", "KYP\u00e9", eventKind::gone),
      on("usb-2", std::nullopt, eventKind::gone),
  };
  // The view doesn't work the summary out from the events it was shown, so it is filled in by hand
  // to agree with them.
  runSummary summary;
  summary.Done.push_back({"usb-\u00e4", "KYP\u00e9", ""});
  summary.Failed.push_back({"usb-1", hostile, failed.Error});

  testing::stdoutCapture out;
  {
    std::unique_ptr<stationView> view = tableView(true);
    for (const stationEvent& e : events) {
      view->show(e);
      // Each event marks the table as changed, so each tick draws at once. The capture holds all
      // these drawings on top of each other, and a line not fully cleared would leave remains on
      // the final screen.
      view->tick(std::chrono::steady_clock::now());
    }
    view->summary(summary);
  }
  // The device column is 11 wide, the length of the first name once escaped. The second name has
  // four characters in five bytes and gets nine spaces: seven to fill the column and two for the
  // gap.
  EXPECT_EQ(screenOf(out.text()),
            "SLOT   DEVICE       TIME   STATE\n"
            "usb-1  KYP\\x1b[2J1  0:00   FAILED: refused the firmware: bad\\anews\n"
            "usb-\u00e4  KYP\u00e9         0:00   done\n"
            "usb-2  -            0:00   gone\n"
            "1 done, 1 failed, 1 gone\n"
            "1 updated, 1 failed\n"
            "  updated: usb-\u00e4 (KYP\u00e9)\n"
            "  failed: usb-1 (KYP\\x1b[2J1): device: bad\\anews\n");
}

// An update's time runs from its first bundle, in minutes and seconds.
TEST(TableView, TimesAnUpdateInMinutesAndSeconds) {
  using namespace std::chrono_literals;
  // Minutes don't roll over into hours: 3605 seconds are 60 minutes and 5 seconds, shown as 60:05.
  struct {
    std::chrono::seconds after;
    const char* want;
  } cases[] = {{9s, "0:09"}, {10s, "0:10"}, {70s, "1:10"}, {3605s, "60:05"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    testing::stdoutCapture out;
    // A new view for each case, since a second sending for a slot that is already busy leaves its
    // start time alone.
    std::unique_ptr<stationView> view = tableView(false);
    view->show(on("usb-1", "KYP1", eventKind::sending, "firmware"));
    // Half a second past the mark: the update began just before this clock reading.
    view->tick(std::chrono::steady_clock::now() + c.after + 500ms);
    const std::string text = out.text();
    // KYP1 is padded to the six columns of the DEVICE heading and a gap of two follows, hence four
    // spaces before the time.
    EXPECT_NE(text.find(std::string("KYP1    ") + c.want + " "), std::string::npos) << text;
  }
}

// A row for the layout tests with its time fixed at 0:07, so that the expected lines don't depend
// on a clock.
tableRow device(const std::string& slot, std::optional<std::string> id, rowGroup group,
                const std::string& state) {
  return {slot, std::move(id), "0:07", state, group};
}

// Colour sequences take no room on the screen, so they are removed before a line's width is
// measured.
std::string withoutColours(const std::string& line) {
  return std::regex_replace(line, std::regex("\x1b\\[[0-9;]*m"), "");
}

// The table's lines for what the terminal holds: names by what tells them
// apart, every line one column short of the width, cut with "…" where a
// text is too long, and with more devices than lines those that need the
// operator first, the rest counted.
TEST(TableLayout, FitsTheTerminal) {
  // Shortened, this slot is usb-0:1.1:1.0, 13 columns, and the identity below is A1B2C3D4E5F1, 12
  // columns.
  const std::string byPath = "pci-0000:00:14.0-usb-0:1.1:1.0";
  const std::string byId = "usb-Quorvel_Systems_KYP_Handheld_A1B2C3D4E5F1-if00";
  const std::vector<tableRow> bench = {
      device(byPath, byId, rowGroup::updating, "firmware 40%"),
      device("pci-0000:00:14.0-usb-0:1.2:1.0", "usb-Quorvel_Systems_KYP_Handheld_A1B2C3D4E5F2-if00",
             rowGroup::failed, "FAILED: refused the firmware: flash full"),
  };
  struct {
    const char* name;
    std::vector<tableRow> rows;
    // With 7 lines, 5 are left between the header and the counts: a quarter, rounded down, gives
    // one note, and four rows remain. With 5 lines, 3 are left and a quarter is no note at all,
    // though a line then stays free.
    std::vector<std::string> notes;
    // For bench the names take 13 and 12 columns, the time 5 and three gaps 2 each, 36 before the
    // state. A look of 50 columns has 49 to use, so the state gets 13: "FAILED: refu…". At 45 the
    // state is held at 12, which leaves the names 21, shared as 10 and 11. At 30 the names stop
    // shrinking at 8 each and the state is left with 2.
    tableLook look;
    // In the folded case the waiting, failed and updating rows keep the order given among
    // themselves. The first of the others takes the fourth row, and the remaining two are only
    // counted.
    std::vector<std::string> want;
  } cases[] = {
      {"real names in 80 columns",
       bench,
       {},
       {80, 24, false},
       {"SLOT           DEVICE        TIME   STATE",
        "usb-0:1.1:1.0  A1B2C3D4E5F1  0:07   firmware 40%",
        "usb-0:1.2:1.0  A1B2C3D4E5F2  0:07   FAILED: refused the firmware: flash full",
        "1 updating, 1 failed"}},
      {"the state cut first, in 50 columns",
       bench,
       {},
       {50, 24, false},
       {"SLOT           DEVICE        TIME   STATE",
        "usb-0:1.1:1.0  A1B2C3D4E5F1  0:07   firmware 40%",
        "usb-0:1.2:1.0  A1B2C3D4E5F2  0:07   FAILED: refu\u2026", "1 updating, 1 failed"}},
      {"then the names, in 30 columns",
       bench,
       {},
       {30, 24, false},
       {"SLOT      DEVICE    TIME   S\u2026", "usb-0:1\u2026  A1B2C3D\u2026  0:07   f\u2026",
        "usb-0:1\u2026  A1B2C3D\u2026  0:07   F\u2026", "1 updating, 1 failed"}},
      {"tails that two slots share stay whole, as do names of other forms",
       {device(byPath, "KYP1", rowGroup::done, "done"),
        device("pci-0000:00:1d.0-usb-0:1.1:1.0", std::nullopt, rowGroup::waiting, "waiting"),
        device("ttyACM0", "usb-Quorvel_KYP-if00", rowGroup::skipped, "skipped")},
       {},
       {80, 24, false},
       {"SLOT                            DEVICE  TIME   STATE",
        "pci-0000:00:14.0-usb-0:1.1:1.0  KYP1    0:07   done",
        "pci-0000:00:1d.0-usb-0:1.1:1.0  -       0:07   waiting",
        "ttyACM0                         KYP     0:07   skipped", "1 waiting, 1 done, 1 skipped"}},
      {"escapes from outside, wide characters counted twice",
       {device("usb-\x1b]0;x\a", "\u6a5f\u5668\u6a5f\u5668\u6a5f\u5668", rowGroup::waiting,
               "waiting")},
       {},
       {32, 24, false},
       {"SLOT      DEVICE    TIME   STA\u2026",
        "usb-\\x1\u2026  \u6a5f\u5668\u6a5f\u2026   0:07   wai\u2026", "1 waiting"}},
      {"folded: those that need the operator first, the latest note kept",
       {device("a", "KYP1", rowGroup::done, "done"), device("b", "KYP2", rowGroup::skipped, "x"),
        device("c", "KYP3", rowGroup::waiting, "waiting"),
        device("d", "KYP4", rowGroup::failed, "FAILED: x"),
        device("e", "KYP5", rowGroup::updating, "firmware 10%"),
        device("f", "KYP6", rowGroup::gone, "gone")},
       {"warning: first", "stopping: 1 devices finish"},
       {80, 7, false},
       {"SLOT  DEVICE  TIME   STATE", "c     KYP3    0:07   waiting",
        "d     KYP4    0:07   FAILED: x", "e     KYP5    0:07   firmware 10%",
        "a     KYP1    0:07   done", "stopping: 1 devices finish",
        "1 updating, 1 waiting, 1 done, 1 failed, 1 skipped, 1 gone; 2 not listed"}},
      {"failed rows red and done rows green",
       {device("a", "KYP1", rowGroup::done, "done"), device("b", "KYP2", rowGroup::failed, "F"),
        device("c", "KYP3", rowGroup::updating, "firmware 10%")},
       {},
       {80, 24, true},
       {"SLOT  DEVICE  TIME   STATE", "\x1b[32ma     KYP1    0:07   done\x1b[m",
        "\x1b[31mb     KYP2    0:07   F\x1b[m", "c     KYP3    0:07   firmware 10%",
        "1 updating, 1 done, 1 failed"}},
      {"the state kept whole to 12 columns before the names give, in 45 columns",
       bench,
       {},
       {45, 24, false},
       {"SLOT        DEVICE       TIME   STATE",
        "usb-0:1.1\u2026  A1B2C3D4E5\u2026  0:07   firmware 40%",
        "usb-0:1.2\u2026  A1B2C3D4E5\u2026  0:07   FAILED: ref\u2026", "1 updating, 1 failed"}},
      {"as many devices as lines: each in the order given",
       {device("a", "KYP1", rowGroup::done, "done"),
        device("b", "KYP2", rowGroup::waiting, "waiting")},
       {},
       {80, 4, false},
       {"SLOT  DEVICE  TIME   STATE", "a     KYP1    0:07   done", "b     KYP2    0:07   waiting",
        "1 waiting, 1 done"}},
      {"notes take no more than a quarter of the lines below the header",
       {device("a", "KYP1", rowGroup::done, "done")},
       {"warning: first"},
       {80, 5, false},
       {"SLOT  DEVICE  TIME   STATE", "a     KYP1    0:07   done", "1 done"}},
      {"no room but for the counts",
       bench,
       {},
       {80, 1, false},
       {"1 updating, 1 failed; 2 not listed"}},
      {"no device yet", {}, {}, {80, 24, false}, {"SLOT  DEVICE  TIME   STATE", "no devices yet"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> lines = tableLines(c.rows, c.notes, c.look);
    EXPECT_EQ(lines, c.want);
    // The limits are checked apart from the expected lines, so that a case whose own expectation
    // is too tall or too wide fails as well.
    EXPECT_LE(lines.size(), static_cast<size_t>(c.look.Lines));
    for (const std::string& line : lines) {
      // Strictly less, because the last column stays free: 80 columns allow 79.
      EXPECT_LT(displayWidth(withoutColours(line)), static_cast<size_t>(c.look.Columns)) << line;
    }
  }
}

// Each name goes through both functions, since each has to give back unchanged a name that isn't
// of its form.
TEST(ShortNames, TellDevicesApart) {
  struct {
    const char* name;
    // The tail starts at the last "usb-" in the name, so "usb-usb-0:1.3:1.0" loses its first
    // "usb-". A name that merely ends in "-usb" stays whole.
    const char* tail;
    // The serial is what stands between the last underscore and "-if". Where nothing stands there,
    // as in "Bridge_-if00", the whole name is kept.
    const char* serial;
  } cases[] = {
      {"pci-0000:00:14.0-usb-0:1.1:1.0", "usb-0:1.1:1.0", "pci-0000:00:14.0-usb-0:1.1:1.0"},
      {"platform-3f980000.usb-usb-0:1.3:1.0", "usb-0:1.3:1.0",
       "platform-3f980000.usb-usb-0:1.3:1.0"},
      {"usb-Quorvel_Systems_KYP_Handheld_A1B2C3D4E5F1-if00",
       "usb-Quorvel_Systems_KYP_Handheld_A1B2C3D4E5F1-if00", "A1B2C3D4E5F1"},
      {"usb-Maker_Bridge_A50285BI-if00-port0", "usb-Maker_Bridge_A50285BI-if00-port0", "A50285BI"},
      {"usb-Maker_Bridge_-if00", "usb-Maker_Bridge_-if00", "usb-Maker_Bridge_-if00"},
      {"ttyACM0-usb", "ttyACM0-usb", "ttyACM0-usb"},
      {"KYP1", "KYP1", "KYP1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(slotTail(c.name), c.tail);
    EXPECT_EQ(serialPart(c.name), c.serial);
  }
  // Two names would both become usb-1, so both stay whole. z-usb-2 would become usb-2, which
  // another slot already has as its full name, so it stays whole too. Only x-usb-3 can be
  // shortened.
  EXPECT_EQ(distinctShortNames({"x-usb-1", "y-usb-1", "z-usb-2", "usb-2", "x-usb-3"}, slotTail),
            (std::vector<std::string>{"x-usb-1", "y-usb-1", "z-usb-2", "usb-2", "usb-3"}));
}

TEST(DisplayWidth, CutsOnCharacters) {
  struct {
    const char* text;
    // The limit for the cut, which includes the "…": 5 columns hold four letters and the mark. A
    // wide character and the mark need 3, so a limit of 2 leaves the mark alone, and 0 leaves
    // nothing.
    size_t width;
    // The whole text's width before any cut. A combining accent adds nothing to it and a wide
    // character adds two.
    size_t columns;
    const char* cut;
  } cases[] = {
      {"abcdef", 6, 6, "abcdef"},
      {"abcdef", 5, 6, "abcd\u2026"},
      {"\u00e4\u00e4\u00e4", 2, 3, "\u00e4\u2026"},
      {"e\u0301e\u0301", 2, 2, "e\u0301e\u0301"},
      {"\u6a5f\u5668x", 3, 5, "\u6a5f\u2026"},
      {"\u6a5f\u5668x", 2, 5, "\u2026"},
      {"abc", 0, 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(displayWidth(c.text), c.columns);
    EXPECT_EQ(cutToWidth(c.text, c.width), c.cut);
  }
}

TEST(ScreenKind, FollowsTheTerminalAndTheEnvironment) {
  struct {
    bool terminal;
    const char* term;
    // A null stands for an unset variable. An empty value counts the same as unset, and "1" takes
    // the colour away but keeps the table.
    const char* noColor;
    screenKind want;
  } cases[] = {
      {true, "xterm-256color", nullptr, screenKind::colourTable},
      {true, "xterm-256color", "", screenKind::colourTable},
      {true, "xterm-256color", "1", screenKind::table},
      {true, "vt100", nullptr, screenKind::table},
      {true, "vt220-color", nullptr, screenKind::colourTable},
      {true, "dumb", nullptr, screenKind::plain},
      {true, "", nullptr, screenKind::plain},
      {true, nullptr, nullptr, screenKind::plain},
      {false, "xterm-256color", nullptr, screenKind::plain},
  };
  for (const auto& c : cases) {
    // A null term can't be made into a string, so the trace names it instead.
    SCOPED_TRACE(std::string(c.term ? c.term : "(unset)") + (c.terminal ? " tty" : " pipe"));
    EXPECT_EQ(screenKindOf(c.terminal, c.term, c.noColor), c.want);
  }
}

// The size as the kernel keeps it for a real terminal, 80×24 where there is
// none to ask, and each resize told once.
TEST(TerminalSize, ReadsTheTerminalAndHearsResizes) {
  testing::ptyPair pty;
  EXPECT_EQ(terminalSizeOf(pty.terminal()).Columns, 80);  // never set
  // The kernel's struct has rows before columns, the reverse of terminalSize: 20 lines of 50
  // columns.
  const winsize size{20, 50, 0, 0};
  // The size is set on one end of the pair and read back through the other.
  ASSERT_EQ(::ioctl(pty.device(), TIOCSWINSZ, &size), 0);
  EXPECT_EQ(terminalSizeOf(pty.terminal()).Columns, 50);
  EXPECT_EQ(terminalSizeOf(pty.terminal()).Lines, 20);
  testing::stdoutCapture out;
  EXPECT_EQ(terminalSizeOf(STDOUT_FILENO).Lines, 24);

  // The handler has to be in place before the raise below, since by default the signal is ignored
  // and would leave no flag.
  watchResizes();
  (void)resized();
  // The call above took down any flag left from earlier, so this one has to find none.
  EXPECT_FALSE(resized());
  // raise returns only after the handler has run in this thread, so the flag can be read at once
  // without waiting.
  ASSERT_EQ(::raise(SIGWINCH), 0);
  EXPECT_TRUE(resized());
  EXPECT_FALSE(resized());
}

}  // namespace
}  // namespace kyp
