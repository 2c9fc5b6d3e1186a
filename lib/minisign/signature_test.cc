/*
 * Checks signing and verifying from both ends: with a fixed signature made elsewhere, with texts
 * altered one part at a time, each matched to its exact error, and with the installed minisign
 * program. Tests that sign and verify with this library alone can't see a mistake both sides
 * share; the fixed signature and the outside program can. The OutsideTool tests pass keys, files
 * and signatures to that program through a temporary directory, and are skipped where it can't be
 * run.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "minisign/outside_vectors.h"
#include "minisign/signature.h"
#include "minisign/small_file.h"
#include "minisign/trusted_comment.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

using testing::runProcess;
using testing::tempDir;
using testing::writeFile;

TEST(Signature, VerifiesTheOutsideToolsFixedSignature) {
  const publicKey key = parsePublicKeyLine(testing::kOutsidePublic).value();
  auto verified = verifyBytes(key, testing::kOutsideFile, testing::kOutsideSignature);
  ASSERT_TRUE(verified.ok()) << verified.err().text();
  EXPECT_EQ(verified.value().TrustedComment, "timestamp:1797567546\tfile:f\thashed");
  // The key and the signature text are as before and only the file's bytes differ, so the failure
  // has to come from the signature check, not from parsing or the key id.
  auto changed = verifyBytes(key, "hello!\n", testing::kOutsideSignature);
  ASSERT_FALSE(changed.ok());
  EXPECT_TRUE(changed.err().text().starts_with("bad signature: ")) << changed.err().text();
}

TEST(Signature, SignsWhatItVerifiesAndNamesEachFault) {
  const secretKey key = generateSecretKey().value();
  const secretKey other = generateSecretKey().value();
  const std::string file = "{\"releases\": []}\n";
  auto signedText = signBytes(key, file, trustedCommentText(1, "releases.json", 2, 3), "ours");
  ASSERT_TRUE(signedText.ok()) << signedText.err().text();
  const signatureParts good = parseSignature(signedText.value()).value();
  // Writing the parsed parts back gives the same bytes. The cases below rely on this: a text built
  // by changed differs from the signed one only in the part that was edited.
  EXPECT_EQ(signatureText(good), signedText.value());
  EXPECT_EQ(good.UntrustedComment, "ours");

  // Edits a copy of the good parts and writes it out without signing again, so both signatures
  // stay those made for the original parts.
  auto changed = [&](const std::function<void(signatureParts&)>& change) {
    signatureParts parts = good;
    change(parts);
    return signatureText(parts);
  };
  const std::string lines[] = {"untrusted comment: ours", signedText.value().substr(24, 100),
                               "trusted comment: " + good.TrustedComment,
                               signedText.value().substr(signedText.value().size() - 89, 88)};
  // One byte past kMaxTrustedCommentBytes.
  const std::string longComment = "trusted comment: " + std::string(8193, 'c');
  // Several cases break more than one rule, and so fix the order of the checks. 16385 line feeds
  // are also not four lines, yet the size is reported. A flipped signature bit also spoils the
  // comment signature, which covers it, yet the file's signature is reported. Another key is told
  // by its id before any signature is judged. The untrusted comment is covered by neither
  // signature, so changing it still verifies.
  const struct {
    const char* name;
    std::string signature;
    std::string file;
    publicKey key;
    std::string error;  // "" where it verifies
  } cases[] = {
      {"as signed", signedText.value(), file, publicKeyOf(key), ""},
      {"untrusted comment changed", changed([](auto& p) { p.UntrustedComment = "x"; }), file,
       publicKeyOf(key), ""},
      {"file changed", signedText.value(), file + " ", publicKeyOf(key),
       "bad signature: the file is not the one that was signed"},
      {"signature changed", changed([](auto& p) { p.Signature[9] ^= 1; }), file, publicKeyOf(key),
       "bad signature: the file is not the one that was signed"},
      {"trusted comment changed", changed([](auto& p) { p.TrustedComment += "0"; }), file,
       publicKeyOf(key), "bad signature of the trusted comment: it was changed after signing"},
      {"another key", signedText.value(), file, publicKeyOf(other),
       "signed by another key: the signature's key id is " + keyIdText(key.Id) +
           ", the public key's " + keyIdText(other.Id)},
      {"legacy", changed([](auto& p) { p.Algorithm = "Ed"; }), file, publicKeyOf(key),
       "legacy signature algorithm \"Ed\" refused: sign again with the prehashed \"ED\""},
      {"unknown algorithm", changed([](auto& p) { p.Algorithm = "EE"; }), file, publicKeyOf(key),
       "malformed signature: unknown algorithm"},
      {"empty", "", file, publicKeyOf(key), "malformed signature: not four lines"},
      {"five lines", signedText.value() + "\n", file, publicKeyOf(key),
       "malformed signature: not four lines"},
      {"no untrusted comment", "x\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3], file,
       publicKeyOf(key), "malformed signature: line 1 is no \"untrusted comment: \""},
      {"no trusted comment", lines[0] + "\n" + lines[1] + "\n" + lines[1] + "\n" + lines[3], file,
       publicKeyOf(key), "malformed signature: line 3 is no \"trusted comment: \""},
      {"signature not base64", lines[0] + "\n" + lines[1] + "*\n" + lines[2] + "\n" + lines[3],
       file, publicKeyOf(key), "malformed signature: line 2 is not base64"},
      {"signature short", lines[0] + "\n" + lines[3] + "\n" + lines[2] + "\n" + lines[3], file,
       publicKeyOf(key), "malformed signature: line 2 holds 64 bytes, not 74"},
      {"comment signature long", lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[1],
       file, publicKeyOf(key), "malformed signature: line 4 holds 74 bytes, not 64"},
      {"trusted comment too long",
       lines[0] + "\n" + lines[1] + "\n" + longComment + "\n" + lines[3], file, publicKeyOf(key),
       "malformed signature: the trusted comment is longer than 8192 bytes"},
      {"too large", std::string(16385, '\n'), file, publicKeyOf(key),
       "malformed signature: larger than 16384 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto verified = verifyBytes(c.key, c.file, c.signature);
    if (c.error.empty()) {
      ASSERT_TRUE(verified.ok()) << verified.err().text();
      EXPECT_EQ(verified.value().TrustedComment,
                "timestamp:1\tfile:releases.json\tversion:2\texpires:3");
    } else {
      ASSERT_FALSE(verified.ok());
      EXPECT_EQ(verified.err().text(), c.error);
    }
  }
}

TEST(Signature, RefusesCommentsOfMoreThanOneLine) {
  const secretKey key = generateSecretKey().value();
  // Either comment can cause the refusal, a lone carriage return counts as a line break, and so
  // does a line feed at the very end.
  for (const auto& [trusted, untrusted] :
       {std::pair{"a\nb", "u"}, std::pair{"a", "u\rv"}, std::pair{"a\n", "u"}}) {
    auto signedText = signBytes(key, "x", trusted, untrusted);
    ASSERT_FALSE(signedText.ok());
    EXPECT_EQ(signedText.err().text(), "sign: a comment must be a single line");
  }
}

// A signature as large as a signature may be, with a trusted comment as
// long as one may be, still verifies.
TEST(Signature, VerifiesAtItsBounds) {
  const secretKey key = generateSecretKey().value();
  const std::string comment(kMaxTrustedCommentBytes, 'c');
  // The size with an empty untrusted comment: 20 + 101 + 8210 + 89 = 8420 bytes for the four
  // lines. Each character of untrusted comment then adds one byte, so 7964 of them fill the text
  // to exactly 16384.
  const size_t unpadded = signBytes(key, "x", comment, "").value().size();
  ASSERT_LT(unpadded, kMaxSignatureFileBytes);
  auto signedText =
      signBytes(key, "x", comment, std::string(kMaxSignatureFileBytes - unpadded, 'u'));
  ASSERT_TRUE(signedText.ok()) << signedText.err().text();
  ASSERT_EQ(signedText.value().size(), kMaxSignatureFileBytes);
  auto verified = verifyBytes(publicKeyOf(key), "x", signedText.value());
  ASSERT_TRUE(verified.ok()) << verified.err().text();
  EXPECT_EQ(verified.value().TrustedComment, comment);
}

TEST(Signature, ReadsTheFileOnlyAfterTheSignatureHolds) {
  tempDir dir;
  const secretKey key = generateSecretKey().value();
  // Both the signature and the path are bad here. Getting the signature's error rather than one
  // from open shows that the file was not touched first.
  auto verified = verifyFile(publicKeyOf(key), dir / "absent", "untrusted comment: x\n");
  ASSERT_FALSE(verified.ok());
  EXPECT_EQ(verified.err().text(), "malformed signature: not four lines");

  writeFile(dir / "index", std::string(300000, 'i'));
  auto signedText = signFile(key, dir / "index", "timestamp:1", "u");
  ASSERT_TRUE(signedText.ok()) << signedText.err().text();
  // Signed from the file in pieces, verified from memory in one go: the two ways of hashing must
  // agree.
  EXPECT_TRUE(verifyBytes(publicKeyOf(key), std::string(300000, 'i'), signedText.value()).ok());
  EXPECT_TRUE(verifyFile(publicKeyOf(key), dir / "index", signedText.value()).ok());
  // With a signature that passes the checks needing no file, the same absent path now gives the
  // open error, without a prefix from the verifier.
  verified = verifyFile(publicKeyOf(key), dir / "absent", signedText.value());
  ASSERT_FALSE(verified.ok());
  EXPECT_EQ(verified.err().text(), "open " + dir / "absent" + ": no such file or directory");
}

// Debian's minisign, the outside party: it must verify what is signed here,
// and what it signs must verify here.
constexpr char kOutsideTool[] = "/usr/bin/minisign";

class OutsideTool : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test's body from running, so the tests need no check of their
  // own.
  void SetUp() override {
    if (::access(kOutsideTool, X_OK) != 0) GTEST_SKIP() << kOutsideTool << " is not installed";
  }
  // Puts the program's path in front, so callers pass only its arguments.
  testing::processResult run(std::vector<std::string> args) {
    args.insert(args.begin(), kOutsideTool);
    return runProcess(args);
  }
  // gtest builds a new fixture object for each test, so each has a tempDir of its own.
  tempDir dir_;
};

TEST_F(OutsideTool, ItsKeysAndSignaturesAreReadHere) {
  const std::string pub = dir_ / "outside.pub", sec = dir_ / "outside.key";
  const std::string file = dir_ / "releases.json";
  writeFile(file, std::string(200000, 'r'));
  // -W makes a secret key without a password; otherwise the tool would ask for one, and
  // readSecretKeyFile is given none below.
  auto made = run({"-G", "-W", "-p", pub, "-s", sec});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string comment = "timestamp:5\tfile:releases.json\tversion:9\texpires:6";
  // Without -x the tool writes to the file's name plus ".minisig", which is where the signature is
  // read from below.
  made = run({"-S", "-H", "-s", sec, "-m", file, "-t", comment});
  ASSERT_EQ(made.status, 0) << made.err;
  // A legacy signature of the same file by the same key. -x gives it a name of its own, so it
  // doesn't replace the prehashed one.
  made = run({"-S", "-l", "-s", sec, "-m", file, "-x", file + ".legacy"});
  ASSERT_EQ(made.status, 0) << made.err;

  auto key = readPublicKeyFile(pub);
  ASSERT_TRUE(key.ok()) << key.err().text();
  auto verified = verifyFile(key.value(), file, readSmallFile(file + ".minisig", 4096).value());
  ASSERT_TRUE(verified.ok()) << verified.err().text();
  EXPECT_EQ(verified.value().TrustedComment, comment);
  EXPECT_EQ(parseTrustedComment(comment).value().Version, 9u);

  // Key and file are right, so the algorithm alone is the reason to refuse.
  auto legacy = verifyFile(key.value(), file, readSmallFile(file + ".legacy", 4096).value());
  ASSERT_FALSE(legacy.ok());
  EXPECT_TRUE(legacy.err().text().starts_with("legacy signature")) << legacy.err().text();

  // Its secret key signs here, and the signature holds for its public key.
  auto secret = readSecretKeyFile(sec);
  ASSERT_TRUE(secret.ok()) << secret.err().text();
  // Replaces the tool's own signature, so the -V run below, which looks for the same default name,
  // checks the one made here.
  writeFile(file + ".minisig", signFile(secret.value(), file, "timestamp:7", "here").value());
  const auto checked = run({"-V", "-H", "-p", pub, "-m", file});
  EXPECT_EQ(checked.status, 0) << checked.err;
}

TEST_F(OutsideTool, OurKeysAndSignaturesAreReadThere) {
  const secretKey key = generateSecretKey().value();
  const std::string pub = dir_ / "ours.pub", sec = dir_ / "ours.key";
  const std::string file = dir_ / "releases.json";
  writeFile(pub, publicKeyFile(publicKeyOf(key), "public key " + keyIdText(key.Id)));
  writeFile(sec, secretKeyFile(key, "secret key"));
  writeFile(file, std::string(200000, 'r'));
  const std::string comment = trustedCommentText(1, "releases.json", 2, 3);
  writeFile(file + ".minisig", signFile(key, file, comment, "signature").value());

  auto checked = run({"-V", "-H", "-p", pub, "-m", file});
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_NE(checked.out.find("Trusted comment: " + comment), std::string::npos) << checked.out;
  // The same check with the key given as text on the command line, which tests publicKeyLine where
  // -p tested publicKeyFile.
  checked = run({"-V", "-H", "-P", publicKeyLine(publicKeyOf(key)), "-m", file});
  EXPECT_EQ(checked.status, 0) << checked.err;

  // It signs with our secret key file too.
  const auto made = run({"-S", "-s", sec, "-m", file, "-x", file + ".theirs", "-t", comment});
  ASSERT_EQ(made.status, 0) << made.err;
  // The tool was run without -H, so this also needs it to prehash by default: a legacy signature
  // would be refused here.
  auto verified = verifyFile(publicKeyOf(key), file, readSmallFile(file + ".theirs", 4096).value());
  EXPECT_TRUE(verified.ok()) << verified.err().text();

  // The length stays the same and the .minisig is still the one that passed above, so only the
  // changed content can make the tool fail.
  writeFile(file, std::string(200000, 'R'));
  checked = run({"-V", "-H", "-p", pub, "-m", file});
  EXPECT_NE(checked.status, 0) << "the outside tool took a changed file";
}

}  // namespace
}  // namespace kyp
