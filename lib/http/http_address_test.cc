#include "http/http_address.h"

#include <gtest/gtest.h>

#include "base/format.h"

namespace kyp {
namespace {

// A password is hidden however it is written, and nothing else of the address
// changes; a proxy loses its user name as well.
TEST(HttpAddress, PasswordsAreHiddenAndTheRestIsKept) {
  struct {
    const char* name;
    const char* text;
    const char* redacted;
    const char* withoutUser;
  } cases[] = {
      {"none", "https://h:8443/a?b#c", "https://h:8443/a?b#c", "https://h:8443/a?b#c"},
      {"a user alone", "https://u@h/a", "https://u@h/a", "https://h/a"},
      {"a password", "https://u:pw@h:8443/a?b#c", "https://u:xxxxx@h:8443/a?b#c",
       "https://h:8443/a?b#c"},
      {"an empty password", "http://u:@h/", "http://u:xxxxx@h/", "http://h/"},
      {"':' in the password", "https://u:p:w:d@h/a", "https://u:xxxxx@h/a", "https://h/a"},
      {"'#', '@' and '%' in the password", "http://u:p#s@w%rd@h/a", "http://u:xxxxx@h/a",
       "http://h/a"},
      {"a scheme in capitals", "HTTPS://u:pw@h", "HTTPS://u:xxxxx@h", "HTTPS://h"},
      {"an '@' in the path", "https://h:8443/a:b@c", "https://h:8443/a:b@c", "https://c"},
      {"an '@' in the query", "https://h?a:b@c", "https://h?a:b@c", "https://c"},
      {"a '/' in a proxy's password", "http://u:p/w@proxy:3128", "http://u:p/w@proxy:3128",
       "http://proxy:3128"},
      {"no authority", "mailto:u:pw@h", "mailto:u:pw@h", "mailto:u:pw@h"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format("%s", httpAddress(c.text)), c.redacted);
    EXPECT_EQ(withoutUserInfo(c.text), c.withoutUser);
  }
}

// Every verb prints the address as it may be shown, with its control
// characters escaped (or quoted); the transport alone gets the text as given,
// a path added after it included.
TEST(HttpAddress, PrintsItselfHiddenAndEscapedWhileTheTransportGetsTheText) {
  const httpAddress address = httpAddress("http://u:s3cret@h\x1b[2J").followedBy("/releases/a b");
  EXPECT_EQ(format("%s %v", address, address),
            "http://u:xxxxx@h\\x1b[2J/releases/a b http://u:xxxxx@h\\x1b[2J/releases/a b");
  EXPECT_EQ(format("%q", address), "\"http://u:xxxxx@h\\x1b[2J/releases/a b\"");
  EXPECT_EQ(address.textForTransport(), "http://u:s3cret@h\x1b[2J/releases/a b");
}

}  // namespace
}  // namespace kyp
