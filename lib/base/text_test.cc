/*
 * Puts tables of inputs through the word-lowering and trimming functions of base/text.h. One table
 * lowers first words, one sets the three trims side by side on the same input, and one goes into
 * the byte-level edges of the Unicode trim.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace kyp {
namespace {

TEST(LowerOrdinaryFirstWord, LowersOnlyAnOrdinaryCapitalisedWord) {
  // The word ends at the first character that is no letter, digit or underscore. "Input/output" is
  // thus lowered as the word "Input", while "I/O" is kept, being a lone capital with no blank
  // after it. "Recv_failure" is kept because its underscore belongs to the word and is no
  // lower-case letter.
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

// The three rules side by side: what one trims, another keeps.
TEST(Trim, EachRuleTrimsItsOwnWhiteSpace) {
  // trimBlanksAndLineEnds treats the ends differently: "\r\nx\r\n" keeps its front, where only
  // blanks go, and loses its back, where blanks and line ends go in any mix.
  struct {
    const char* name;
    std::string in;
    std::string ascii;              // trimAsciiSpace
    std::string blanksAndLineEnds;  // trimBlanksAndLineEnds
    std::string unicode;            // trimUnicodeSpace
  } cases[] = {
      {"blanks", " \t x y \t", "x y", "x y", "x y"},
      {"line ends", "\r\nx\r\n", "x", "\r\nx", "x"},
      {"line ends among blanks", "x \r \n\t", "x", "x", "x"},
      {"vertical tab and form feed", "\v\fx\f\v", "x", "\v\fx\f\v", "x"},
      {"no-break space", "\u00a0x\u00a0", "\u00a0x\u00a0", "\u00a0x\u00a0", "x"},
      {"nothing but white space", " \r\n", "", "", ""},
      {"empty", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trimAsciiSpace(c.in), c.ascii);
    EXPECT_EQ(trimBlanksAndLineEnds(c.in), c.blanksAndLineEnds);
    EXPECT_EQ(trimUnicodeSpace(c.in), c.unicode);
  }
}

TEST(TrimUnicodeSpace, UnicodeWhiteSpace) {
  // A space is matched by its whole encoding: U+00A0 is the bytes c2 a0, so either byte alone
  // stays. Different spaces in a row all go, while the blank inside "x y" is kept.
  struct {
    std::string in;
    std::string want;
  } cases[] = {
      {" \t\v\f\r\n x \n", "x"},
      {"\u1680\u2000\u200a\u2028\u202f\u205f x y\u00a0\u3000", "x y"},
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero-width space is no white space
      {"\xc2x\xc2", "\xc2x\xc2"},          // a lone lead byte is no space
      {"\xa0x", "\xa0x"},                  // nor is the Latin-1 byte of the no-break space
      {"\u00a0\u00a0", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trimUnicodeSpace(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace kyp
