/*
 * Names, creates and fills the log file of one device update. Opening a log builds a name from the
 * start time, the slot or its label, and the identity, creates a file that did not exist before
 * and writes the head lines into it. Later lines go through the same put, each stamped with the
 * current time. A log opened without a directory holds no descriptor, and its line calls succeed
 * without writing.
 */
#include "device_log.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "base/escape.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/system_error.h"
#include "base/write_all.h"
#include "build_config.h"
#include "digest/sha256.h"
#include "event_json.h"

namespace kyp {
namespace {

constexpr size_t kNameMax = 255;  // NAME_MAX of the file systems a bench writes to
constexpr size_t kHashDigits = 12;
// Bounds the search for a free name, which is needed only when logs for the same device share a
// start time.
constexpr int kAttempts = 100;

// The RFC 3339 time of the events without its separators, for a file name.
std::string compactTime(std::chrono::system_clock::time_point time) {
  std::string text = rfc3339(time);
  std::erase_if(text, [](char c) { return c == '-' || c == ':'; });
  return text;
}

// A slot's or a device's name can hold anything; a file name only these,
// which also keep it one element of the directory.
bool fileNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == ':' || c == '+' || c == '-';
}

// Replaces byte for byte, so the length stays the same, and a two-byte UTF-8 letter becomes two
// underscores. Different texts can end up equal: "a/b" and "a b" both give "a_b".
std::string fileNameBytes(std::string text) {
  for (char& c : text) {
    if (!fileNameByte(c)) c = '_';
  }
  return text;
}

std::string shortHash(std::string_view text) {
  sha256 digest;
  // The fallback has the same length as a real digest, so the length sums in logFileName hold
  // either way.
  if (!digest.ok()) return std::string(kHashDigits, '0');
  digest.add(text);
  return digest.hex().substr(0, kHashDigits);
}

}  // namespace

std::string hostName() {
  char name[256] = {};
  // The last byte is left out of the size and stays zero, so the name is terminated even if it was
  // truncated.
  if (::gethostname(name, sizeof name - 1) != 0) return "unknown";
  return name;
}

std::string logFileName(std::chrono::system_clock::time_point start, std::string_view who,
                        const std::optional<std::string>& identity, int attempt) {
  const std::string whole =
      format("%s-%s-%s", compactTime(start), who, identity ? *identity : "unknown");
  const std::string tail = (attempt > 1 ? format("-%d", attempt) : "") + ".log";
  const std::string name = fileNameBytes(whole);
  if (name.size() + tail.size() <= kNameMax) return name + tail;
  // Hashes the text before its bytes were replaced, so long names that differ only in replaced
  // bytes still get different tags.
  const std::string tag = "~" + shortHash(whole);
  // Only the name is cut, never the tag or the tail, so attempts stay distinct. For a first
  // attempt the tag takes 13 bytes and ".log" 4, which leaves 238 of the 255 for the name.
  return name.substr(0, kNameMax - tag.size() - tail.size()) + tag + tail;
}

// Puts text in as it is; a line break inside it would start a line without a time, so outside text
// has to be escaped beforehand.
std::string logLine(std::chrono::system_clock::time_point at, std::string_view text) {
  return format("%s %s\n", rfc3339(at), text);
}

std::vector<std::string> headLines(const logHead& head) {
  std::vector<std::string> lines = {
      format("station kyp-station %s", kVersion),
      format("host %s", controlEscaped(head.Host)),
      format("slot %s", controlEscaped(head.Slot)),
  };
  if (!head.Label.empty()) lines.push_back(format("label %s", controlEscaped(head.Label)));
  lines.push_back(format("device %s", head.Identity ? controlEscaped(*head.Identity) : "unknown"));
  lines.push_back(format("node %s", controlEscaped(head.Node)));
  for (const loggedBundle& b : head.Bundles) {
    lines.push_back(format("bundle %s: %s (%s), %d bytes, sha256 %s", b.Kind,
                           controlEscaped(b.File), controlEscaped(b.Source), b.Size, b.Sha256));
  }
  return lines;
}

std::string outcomeLine(const stationEvent& event) {
  switch (event.Event) {
    case eventKind::done:
      return "done";
    case eventKind::failed:
      // The second stop signal's own words say what became of the device.
      if (event.Error.starts_with("aborted during ")) return controlEscaped(event.Error);
      return format("failed: %s", controlEscaped(event.Error));
    case eventKind::skipped:
      return format("skipped: %s", controlEscaped(event.Reason));
    case eventKind::stopped:
      return kStoppedText;
    default:
      return "";
  }
}

result<deviceLog> deviceLog::open(const std::string& dir, const logHead& head,
                                  std::chrono::system_clock::time_point start) {
  deviceLog log;
  if (dir.empty()) return log;
  const std::string& who = head.Label.empty() ? head.Slot : head.Label;
  for (int attempt = 1; attempt <= kAttempts && !log.fd_.valid(); ++attempt) {
    log.path_ = joinPath(dir, logFileName(start, who, head.Identity, attempt));
    // O_EXCL makes the check and the creation one step, so two logs begun at once can't end up in
    // the same file.
    log.fd_.reset(::open(log.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    // Only a taken name is worth another attempt; any other error, such as a missing directory,
    // would come back for each name.
    if (!log.fd_.valid() && errno != EEXIST) break;
  }
  if (!log.fd_.valid()) return errorf("open %s: %s", log.path_, describeErrno(errno));
  for (const std::string& text : headLines(head)) {
    // The head lines all carry start, the time in the file's name, rather than the moment each is
    // written.
    if (error err = log.put(logLine(start, text))) return err;
  }
  return log;
}

error deviceLog::line(std::string_view text) {
  if (!fd_.valid()) return {};
  return put(logLine(std::chrono::system_clock::now(), text));
}

error deviceLog::put(const std::string& bytes) {
  if (error err = writeAll(fd_.get(), bytes)) return errorf("write %s: %w", path_, err);
  return {};
}

}  // namespace kyp
