/*
 * Checks lowerOrdinaryFirstWord on a table of messages, both those that change and those that must
 * stay as they are.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace kyp {
namespace {

TEST(LowerOrdinaryFirstWord, LowersOnlyAnOrdinaryCapitalisedWord) {
  // The word ends at the apostrophe in "Can't" and at the slash in "Input/output", so both are
  // lowered. The digit in "X509" and the underscore in "Recv_failure" belong to the word and keep
  // it as it is, and in "I/O" the lone capital has no blank after it.
  struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"Could not resolve host: x", "could not resolve host: x"},
      {"Input/output error", "input/output error"},
      {"Can't connect", "can't connect"},
      {"A timeout was reached", "a timeout was reached"},
      {"Bad IPv6 address", "bad IPv6 address"},
      {"Timeout", "timeout"},
      {"OpenSSL SSL_connect: SSL_ERROR_SYSCALL", "OpenSSL SSL_connect: SSL_ERROR_SYSCALL"},
      {"SSL_connect failed", "SSL_connect failed"},
      {"URL rejected: Bad hostname", "URL rejected: Bad hostname"},
      {"TLS handshake timeout", "TLS handshake timeout"},
      {"RPC struct is bad", "RPC struct is bad"},
      {"X509 verify failed", "X509 verify failed"},
      {"Recv_failure", "Recv_failure"},
      {"I/O error", "I/O error"},
      {"already lower", "already lower"},
      {"\u00dcber alles", "\u00dcber alles"},  // a capital beyond ASCII
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(lowerOrdinaryFirstWord(c.in), c.want);
  }
}

}  // namespace
}  // namespace kyp
