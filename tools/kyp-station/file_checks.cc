#include "file_checks.h"

#include <cerrno>

#include <rapidjson/document.h>
#include <sys/stat.h>

#include "base/escape.h"
#include "base/format.h"
#include "base/system_error.h"
#include "sha256.h"

namespace kyp {
namespace {

bool isDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

fileCheck checkOf(const rapidjson::Value& item) {
  fileCheck check;
  if (const auto size = item.FindMember("size");
      size != item.MemberEnd() && size->value.IsInt64() && size->value.GetInt64() >= 0) {
    check.Size = size->value.GetInt64();
  }
  if (const auto sum = item.FindMember("sha256");
      sum != item.MemberEnd() && sum->value.IsString()) {
    const std::string_view text(sum->value.GetString(), sum->value.GetStringLength());
    if (isDigest(text)) check.Sha256 = lowered(text);
  }
  return check;
}

void addList(const rapidjson::Value& index, const char* key, fileChecks& checks) {
  const auto list = index.FindMember(key);
  if (list == index.MemberEnd() || !list->value.IsArray()) return;
  for (const rapidjson::Value& item : list->value.GetArray()) {
    if (!item.IsObject()) continue;
    const auto file = item.FindMember("file");
    if (file == item.MemberEnd() || !file->value.IsString()) continue;
    const fileCheck check = checkOf(item);
    if (!check.Size && check.Sha256.empty()) continue;
    checks[std::string(file->value.GetString(), file->value.GetStringLength())] = check;
  }
}

}  // namespace

fileChecks readFileChecks(std::string_view indexBody) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseStopWhenDoneFlag>(indexBody.data(), indexBody.size());
  fileChecks checks;
  if (doc.HasParseError() || !doc.IsObject()) return checks;
  addList(doc, "database", checks);
  addList(doc, "firmware", checks);
  return checks;
}

error verifyFile(const std::string& path, const std::string& displayName, const fileCheck& check) {
  const std::string name = controlEscaped(displayName);
  if (check.Size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errorf("stat %s: %s", path, describeErrno(errno));
    if (st.st_size != *check.Size) {
      return errorf("%s: size %d, the index says %d", name, static_cast<int64_t>(st.st_size),
                    *check.Size);
    }
  }
  if (!check.Sha256.empty()) {
    result<std::string> sum = fileSha256(path);
    if (!sum.ok()) return sum.err();
    if (sum.value() != check.Sha256) {
      return errorf("%s: sha256 %s, the index says %s", name, sum.value(), check.Sha256);
    }
  }
  return {};
}

}  // namespace kyp
