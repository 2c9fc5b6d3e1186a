#include "sources/release_reader.h"

#include <rapidjson/reader.h>

#include "sources/json_pull_stream.h"
#include "sources/json_syntax_error.h"
#include "sources/release_handler.h"

namespace kyp {

error readReleases(byteSource& source, releases& index) {
  // Iterative, so that no depth of nesting can exhaust the stack; numbers as
  // text, so that the handler reads the release number exactly.
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag |
                              rapidjson::kParseNumbersAsStringsFlag;
  jsonPullStream stream(source);
  releaseHandler handler(index);
  rapidjson::Reader reader;
  const rapidjson::ParseResult parsed = reader.Parse<kFlags>(stream, handler);
  if (stream.readError()) return stream.readError();
  if (parsed.IsError()) {
    if (stream.ended())
      return error(parsed.Code() == rapidjson::kParseErrorDocumentEmpty ? "EOF" : "unexpected EOF");
    return syntaxError(parsed.Code(), stream.Peek(), stream.recent(8));
  }
  return handler.typeError();
}

}  // namespace kyp
