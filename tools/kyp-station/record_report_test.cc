#include <sys/stat.h>

#include <gtest/gtest.h>

#include "record_report.h"
#include "service_record.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

serviceEntry failedEntry() {
  serviceEntry e;
  e.Station = "1.4.0";
  e.Host = "bench3";
  e.Slot = "usb-0:1.2";
  e.Label = "A2";
  e.Device = "KYP1";
  e.Node = "/dev/ttyACM1";
  e.Started = "2025-12-15T16:11:27.123Z";
  e.Ended = "2025-12-15T16:12:01.500Z";
  e.Result = "failed";
  e.Error = "device: \"flash\" full\x1b[2J";
  e.Bundles = {
      {"hazard database", "kyp-db-1.kydb", "local file", 20000, std::string(64, 'a'), true},
      {"firmware", "kyp-fw-1.bin", "2025-12-01", 9000, std::string(64, 'b'), false}};
  return e;
}

// The record line holds every field in its place, outside texts JSON-encoded
// whatever they hold, and reads back as it was written.
TEST(ServiceRecord, LineReadsBackAsWritten) {
  serviceEntry skipped = failedEntry();
  skipped.Label.reset();
  skipped.Device.reset();
  skipped.Error.reset();
  skipped.Result = "skipped";
  skipped.Bundles.clear();
  EXPECT_EQ(recordLine(skipped),
            R"({"schema": 1, "station": "1.4.0", "host": "bench3", "slot": "usb-0:1.2", )"
            R"("label": null, "device": null, "node": "/dev/ttyACM1", )"
            R"("started": "2025-12-15T16:11:27.123Z", "ended": "2025-12-15T16:12:01.500Z", )"
            R"("result": "skipped", "error": null, "bundles": []})"
            "\n");
  const std::string line = recordLine(failedEntry());
  EXPECT_NE(line.find(R"("error": "device: \"flash\" full\u001b[2J")"), std::string::npos) << line;
  EXPECT_NE(line.find(R"({"kind": "firmware", "file": "kyp-fw-1.bin", "source": "2025-12-01", )"
                      R"("size": 9000, "sha256": ")" +
                      std::string(64, 'b') + R"(", "sent": false})"),
            std::string::npos)
      << line;
  for (const serviceEntry& e : {skipped, failedEntry()}) {
    std::string text = recordLine(e);
    text.pop_back();
    const result<serviceEntry> back = readRecordLine(text);
    ASSERT_TRUE(back.ok()) << back.err().text();
    EXPECT_EQ(recordLine(back.value()), recordLine(e));
  }
}

// A line that is no record of this schema is refused with why; keys it
// doesn't know are passed over.
TEST(ServiceRecord, ReadRefusesWhatIsNoRecord) {
  const std::string head = R"({"schema": 1, "slot": "s", "started": "a", "ended": "b", )";
  struct {
    const char* name;
    std::string line;
    std::string want;  // "" for a line that reads
  } cases[] = {
      {"unknown keys", head + R"("result": "done", "x": {"y": [1]}, "bundles": [{"z": 1}]})", ""},
      {"cut off", head + R"("result": "do)", "not JSON: unexpected EOF"},
      {"no object", "[1]", "not a JSON object"},
      {"schema 2", R"({"schema": 2, "slot": "s", "started": "a", "ended": "b", "result": "done"})",
       "not a record line of schema 1"},
      {"no result", head + R"("error": null})", "no \"result\""},
      {"slot a number",
       R"({"schema": 1, "slot": 5, "started": "a", "ended": "b", "result": "done"})",
       "\"slot\" is not a string"},
      {"bundles an object", head + R"("result": "done", "bundles": {}})",
       "\"bundles\" is not an array"},
      {"sent a string", head + R"("result": "done", "bundles": [{"sent": "yes"}]})",
       "\"sent\" is not true or false"},
      {"size a fraction", head + R"("result": "done", "bundles": [{"size": 1.5}]})",
       "\"size\" is not a whole number"},
      {"no slot", R"({"schema": 1, "started": "a", "ended": "b", "result": "done"})",
       "no \"slot\""},
      {"no started", R"({"schema": 1, "slot": "s", "ended": "b", "result": "done"})",
       "no \"started\""},
      {"no ended", R"({"schema": 1, "slot": "s", "started": "a", "result": "done"})",
       "no \"ended\""},
      {"two values", head + R"("result": "done"} {})", "more than one JSON value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const result<serviceEntry> read = readRecordLine(c.line);
    EXPECT_EQ(read.ok() ? "" : read.err().text(), c.want);
  }
}

// One row per update, each field on the row's line whatever it holds:
// escaped for a terminal, quoted where it has a comma or a quote, and never
// a spreadsheet formula.
TEST(RecordReport, CsvRows) {
  EXPECT_EQ(csvHeader(),
            "started,ended,slot,label,device,result,error,database,firmware,node,host,"
            "database_sha256,firmware_sha256\r\n");
  serviceEntry hostile = failedEntry();
  hostile.Label.reset();
  hostile.Device = "=HYPERLINK(\"x\"),1";
  hostile.Error = "line\nbreak";
  hostile.Bundles[1].Sent = true;
  hostile.Bundles[1].File = "fw,2.bin";
  serviceEntry signs = failedEntry();
  signs.Label = "@A2";
  signs.Device = "+KYP1";
  signs.Error = "-1 bytes left";
  signs.Bundles.clear();
  struct {
    const char* name;
    serviceEntry entry;
    std::string want;
  } cases[] = {
      {"formula signs", signs,
       "2025-12-15T16:11:27.123Z,2025-12-15T16:12:01.500Z,usb-0:1.2,'@A2,'+KYP1,failed,"
       "'-1 bytes left,,,/dev/ttyACM1,bench3,,\r\n"},
      {"failed", failedEntry(),
       "2025-12-15T16:11:27.123Z,2025-12-15T16:12:01.500Z,usb-0:1.2,A2,KYP1,failed,"
       "\"device: \"\"flash\"\" full\\x1b[2J\",kyp-db-1.kydb,,/dev/ttyACM1,bench3," +
           std::string(64, 'a') + ",\r\n"},
      {"hostile", hostile,
       "2025-12-15T16:11:27.123Z,2025-12-15T16:12:01.500Z,usb-0:1.2,,"
       "\"'=HYPERLINK(\"\"x\"\"),1\",failed,line\\nbreak,kyp-db-1.kydb,\"fw,2.bin\","
       "/dev/ttyACM1,bench3," +
           std::string(64, 'a') + "," + std::string(64, 'b') + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(csvRow(c.entry), c.want);
  }
}

// One testcase per update: a failure with its error, a skipped element, or
// nothing for one done; every text escaped for XML, and no control byte,
// which XML 1.0 forbids, gets through.
TEST(RecordReport, JUnit) {
  serviceEntry done = failedEntry();
  done.Result = "done";
  done.Error.reset();
  done.Label.reset();
  done.Device.reset();
  serviceEntry skipped = done;
  skipped.Result = "skipped";
  serviceEntry failed = failedEntry();
  failed.Host = "b<'&'>\x01";
  EXPECT_EQ(
      junitReport({done, skipped, failed}),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<testsuite name=\"kyp-station\" tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"1\">\n"
      "  <testcase classname=\"kyp-station.bench3\" name=\"usb-0:1.2 unknown "
      "2025-12-15T16:11:27.123Z\"/>\n"
      "  <testcase classname=\"kyp-station.bench3\" name=\"usb-0:1.2 unknown "
      "2025-12-15T16:11:27.123Z\">\n    <skipped/>\n  </testcase>\n"
      "  <testcase classname=\"kyp-station.b&lt;&apos;&amp;&apos;&gt;\\x01\" name=\"A2 KYP1 "
      "2025-12-15T16:11:27.123Z\">\n"
      "    <failure message=\"device: &quot;flash&quot; full\\x1b[2J\">device: &quot;flash&quot; "
      "full\\x1b[2J</failure>\n  </testcase>\n"
      "</testsuite>\n");
}

// A device that a stop left before its update neither passed nor failed:
// JUnit skips it, saying why.
TEST(RecordReport, AStoppedDeviceIsNoPass) {
  serviceEntry stopped = failedEntry();
  stopped.Result = "stopped";
  stopped.Error.reset();
  EXPECT_EQ(junitReport({stopped}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuite name=\"kyp-station\" tests=\"1\" failures=\"0\" errors=\"0\" "
            "skipped=\"1\">\n"
            "  <testcase classname=\"kyp-station.bench3\" name=\"A2 KYP1 "
            "2025-12-15T16:11:27.123Z\">\n"
            "    <skipped message=\"stopped before its update began\"/>\n  </testcase>\n"
            "</testsuite>\n");
}

// Lines appended one at a time each end up whole, after what the file held,
// in a file of mode 0644 less the umask.
TEST(ServiceRecord, AppendsWholeLines) {
  testing::tempDir dir;
  testing::writeFile(dir / "record", "earlier\n");
  result<serviceRecord> record = serviceRecord::open(dir / "record");
  ASSERT_TRUE(record.ok()) << record.err().text();
  EXPECT_FALSE(record.value().append("one\n"));
  EXPECT_FALSE(record.value().append("two\n"));
  EXPECT_EQ(testing::slurp(dir / "record"), "earlier\none\ntwo\n");

  const mode_t old = ::umask(022);
  result<serviceRecord> fresh = serviceRecord::open(dir / "fresh");
  ::umask(old);
  ASSERT_TRUE(fresh.ok());
  struct stat st {};
  ASSERT_EQ(::stat((dir / "fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  const result<serviceRecord> nowhere = serviceRecord::open(dir / "no/record");
  ASSERT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.err().text(), "open " + dir / "no/record" + ": no such file or directory");
}

// A line cut short by a crash or a full disk gets its line end with the
// next line, so that the next line stands alone; looked at before each line,
// as another station may have appended to the same record meanwhile.
TEST(ServiceRecord, ATornLineCostsOnlyItself) {
  testing::tempDir dir;
  testing::writeFile(dir / "record", "whole\n{\"schema\": 1, \"sl");
  result<serviceRecord> one = serviceRecord::open(dir / "record");
  result<serviceRecord> two = serviceRecord::open(dir / "record");
  ASSERT_TRUE(one.ok() && two.ok());
  EXPECT_FALSE(one.value().append("one\n"));
  EXPECT_FALSE(two.value().append("two\n"));
  EXPECT_EQ(testing::slurp(dir / "record"), "whole\n{\"schema\": 1, \"sl\none\ntwo\n");
}

}  // namespace
}  // namespace kyp
