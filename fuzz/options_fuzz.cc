// The command-line parser over argument vectors cut from the input at NUL
// bytes (the first piece is the program's name). The parser must not crash,
// and its outcome must be one of three: go on with nothing to print, or end
// with status 0 and exactly the usage listing, or with status 2 and one known
// message followed by exactly the usage listing.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"

namespace {

std::vector<std::string> splitAtNul(std::string_view data) {
  std::vector<std::string> parts;
  if (data.empty()) return parts;
  size_t start = 0;
  for (;;) {
    const size_t nul = data.find('\0', start);
    parts.emplace_back(data.substr(start, nul - start));
    if (nul == std::string_view::npos) return parts;
    start = nul + 1;
  }
}

void check(bool ok) {
  if (!ok) std::abort();
}

bool startsWithMessage(std::string_view text) {
  for (std::string_view m :
       {"bad flag syntax: ", "flag provided but not defined: -", "flag needs an argument: -"}) {
    if (text.starts_with(m)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts =
      splitAtNul(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<const char*> argv;
  for (const std::string& p : parts) argv.push_back(p.c_str());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(parts.size());

  const kyp::commandLine line = kyp::parseCommandLine(argc, argv.data());
  const std::string usage = kyp::usageListing(argc > 0 ? parts[0] : "kyp-update");
  check(line.OutText.empty());
  switch (line.ExitStatus) {
    case -1:
      check(line.ErrText.empty());
      break;
    case 0:
      check(line.ErrText == usage);
      break;
    case 2:
      check(line.ErrText.ends_with("\n" + usage) && startsWithMessage(line.ErrText));
      break;
    default:
      check(false);
  }
  return 0;
}
