// kyp-station's records end to end: a bench with labels, a device that fails
// and one without an identity, its service record, the record's report as
// CSV and as JUnit, and the metrics file, each read by a reader apart from
// ours (python's json, csv, xml.etree and prometheus_client); and what they
// withstand: a line cut short, a power cut, a device node in a file's place
// and files of any size.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "build_config.h"
#include "support/null_device.h"
#include "support/process.h"
#include "support/sample_bytes.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace kyp::testing {
namespace {

namespace fs = std::filesystem;

// Reads what one station run left and prints one "name: value" line per
// finding, so that the test compares what a shop's own tools would read.
const char* const kReader = R"py(
import csv, hashlib, io, json, sys, xml.etree.ElementTree as ET
from prometheus_client.parser import text_string_to_metric_families
events, record, csv_text, junit, metrics, db, fw = sys.argv[1:8]
digest = {p.rsplit("/", 1)[1]: hashlib.sha256(open(p, "rb").read()).hexdigest() for p in (db, fw)}
size = {p.rsplit("/", 1)[1]: len(open(p, "rb").read()) for p in (db, fw)}
for line in open(events, encoding="utf-8"):
    e = json.loads(line)
    if e["event"] == "summary":
        print("summary: done=%d failed=%d" % (e["done"], e["failed"]))
    elif e["event"] == "found":
        print("found %s: label=%s" % (e["slot"], e.get("label", "(none)")))
for line in open(record, encoding="utf-8"):
    r = json.loads(line)
    good = all(b["sha256"] == digest[b["file"]] and b["size"] == size[b["file"]]
               for b in r["bundles"])
    print("record %s: schema=%d label=%s device=%s result=%s error=%s sent=%s digests=%s "
          "order=%s" % (r["slot"], r["schema"], r["label"], r["device"], r["result"], r["error"],
                        ",".join(b["file"] for b in r["bundles"] if b["sent"]),
                        "match" if good and len(r["bundles"]) == 2 else "differ",
                        "ok" if r["started"] <= r["ended"] else "bad"))
rows = list(csv.DictReader(io.StringIO(open(csv_text, encoding="utf-8", newline="").read())))
for row in rows:
    print("csv %s: label=%s device=%s result=%s database=%s firmware=%s" % (
        row["slot"], row["label"], row["device"], row["result"], row["database"],
        row["firmware"]))
suite = ET.parse(junit).getroot()
print("junit: tests=%s failures=%s cases=%d" % (suite.get("tests"), suite.get("failures"),
                                               len(suite.findall("testcase"))))
for case in suite.findall("testcase"):
    failure = case.find("failure")
    if failure is not None:
        print("junit failure %s: %s" % (case.get("name").split()[0], failure.text))
for family in text_string_to_metric_families(open(metrics, encoding="utf-8").read()):
    for s in family.samples:
        if s.name == "kyp_station_devices_total":
            print("metric %s %s: %d" % (s.name, s.labels["result"], s.value))
        elif s.name == "kyp_station_last_done_timestamp_seconds":
            print("metric %s: %s" % (s.name, "set" if s.value > 1.7e9 else "unset"))
        elif s.name == "kyp_station_info":
            print("metric %s: %s" % (s.name, s.labels["version"]))
        else:
            print("metric %s: %d" % (s.name, s.value))
)py";

class StationRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work_ / "dev");
    fs::create_directories(work_ / "bundles");
    writeFile(work_ / "bundles/kyp-db-1.kydb", db_);
    writeFile(work_ / "bundles/kyp-fw-1.bin", fw_);
  }

  void plug(const std::string& slot, const std::string& id, std::vector<std::string> options = {}) {
    options.insert(options.end(), {"-tree", work_ / "dev", "-slot", slot});
    if (!id.empty()) options.insert(options.end(), {"-id", id});
    sims_.push_back(std::make_unique<simulator>(options, false));
  }

  // The station on this bench with args; prefix runs it, as prlimit does.
  processResult station(std::vector<std::string> args, std::vector<std::string> prefix = {}) {
    args.insert(args.begin(), {builtProgram("kyp-station"), "-dev", work_ / "dev", "-dir",
                               work_ / "bundles", "-once", "-json"});
    args.insert(args.begin(), prefix.begin(), prefix.end());
    return runProcess(args, {.setEnv = {"TMPDIR=" + work_.path()}});
  }

  tempDir work_;
  const std::string db_ = sampleBytes(20000, 'd');
  const std::string fw_ = sampleBytes(9000, 'f');
  std::vector<std::unique_ptr<simulator>> sims_;
};

// One run on a bench with a failing device: every update is a record line
// with its label and the digests of the bundles sent, the report reads as
// CSV and as JUnit with one entry per update, and the metrics' counts are
// the summary's.
TEST_F(StationRecord, RecordReportAndMetricsOfABench) {
  plug("usb-0:1.1", "KYP1");
  plug("usb-0:1.2", "KYP2", {"-reject", "4"});
  plug("usb-0:1.3", "");
  writeFile(work_ / "labels", "# bench 1\nA1 usb-0:1.1\nA2 usb-0:1.2\n");
  writeFile(work_ / "record.jsonl", "");  // appended to: an earlier day's lines stay

  const processResult run = station({"-labels", work_ / "labels", "-record", work_ / "record.jsonl",
                                     "-metrics", work_ / "station.prom"});
  EXPECT_EQ(run.status, 1) << run.err;
  const processResult csv =
      runProcess({builtProgram("kyp-station"), "-report", work_ / "record.jsonl"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  const processResult junit =
      runProcess({builtProgram("kyp-station"), "-report", work_ / "record.jsonl", "-junit"});
  EXPECT_EQ(junit.status, 0) << junit.err;
  writeFile(work_ / "events", run.out);
  writeFile(work_ / "report.csv", csv.out);
  writeFile(work_ / "report.xml", junit.out);

  const processResult read =
      runProcess({"/usr/bin/python3", "-c", kReader, work_ / "events", work_ / "record.jsonl",
                  work_ / "report.csv", work_ / "report.xml", work_ / "station.prom",
                  work_ / "bundles/kyp-db-1.kydb", work_ / "bundles/kyp-fw-1.bin"});
  ASSERT_EQ(read.status, 0) << read.err;
  std::istringstream lines(read.out);
  std::map<std::string, std::string> found;
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(": ");
    ASSERT_NE(colon, std::string::npos) << line;
    found[line.substr(0, colon)] = line.substr(colon + 2);
  }
  const std::string kDone = "sent=kyp-db-1.kydb,kyp-fw-1.bin digests=match order=ok";
  const std::map<std::string, std::string> want = {
      {"summary", "done=2 failed=1"},
      {"found usb-0:1.1", "label=A1"},
      {"found usb-0:1.2", "label=A2"},
      {"found usb-0:1.3", "label=(none)"},
      {"record usb-0:1.1", "schema=1 label=A1 device=KYP1 result=done error=None " + kDone},
      {"record usb-0:1.2",
       "schema=1 label=A2 device=KYP2 result=failed error=device: flash full sent= "
       "digests=match order=ok"},
      {"record usb-0:1.3", "schema=1 label=None device=None result=done error=None " + kDone},
      {"csv usb-0:1.1",
       "label=A1 device=KYP1 result=done database=kyp-db-1.kydb firmware=kyp-fw-1.bin"},
      {"csv usb-0:1.2", "label=A2 device=KYP2 result=failed database= firmware="},
      {"csv usb-0:1.3", "label= device= result=done database=kyp-db-1.kydb firmware=kyp-fw-1.bin"},
      {"junit", "tests=3 failures=1 cases=3"},
      {"junit failure A2", "device: flash full"},
      {"metric kyp_station_devices_total done", "2"},
      {"metric kyp_station_devices_total failed", "1"},
      {"metric kyp_station_devices_total skipped", "0"},
      {"metric kyp_station_devices_total stopped", "0"},
      {"metric kyp_station_devices_active", "0"},
      {"metric kyp_station_bytes_sent_total", std::to_string(2 * (db_.size() + fw_.size()))},
      {"metric kyp_station_last_done_timestamp_seconds", "set"},
      {"metric kyp_station_info", kVersion},
  };
  EXPECT_EQ(found, want) << read.out;
  EXPECT_FALSE(fs::exists(work_ / "station.prom.tmp"));

  // A line that is no record is told by its number, blank lines counted;
  // the others are still printed, and the status is 1.
  const std::string record = slurp(work_ / "record.jsonl");
  writeFile(work_ / "mixed.jsonl", "\n" + record.substr(0, record.find('\n') + 1) + "[1]\n");
  const processResult mixed =
      runProcess({builtProgram("kyp-station"), "-report", work_ / "mixed.jsonl"});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.err, "kyp-station: " + work_ / "mixed.jsonl" + ":3: not a JSON object\n");
  EXPECT_EQ(std::count(mixed.out.begin(), mixed.out.end(), '\n'), 2) << mixed.out;

  // JUnit reads the record twice, for the counts and for the testcases, so
  // a pipe is refused for it with nothing printed; CSV reads one.
  const auto piped = [&](const std::string& format) {
    return runProcess({"/bin/sh", "-c", "cat \"$1\" | \"$2\" -report /dev/stdin $3", "sh",
                       work_ / "record.jsonl", builtProgram("kyp-station"), format});
  };
  const processResult pipedJunit = piped("-junit");
  EXPECT_EQ(pipedJunit.status, 2);
  EXPECT_EQ(pipedJunit.err,
            "kyp-station: -report: /dev/stdin: -junit reads the record twice, which this file "
            "can't be: illegal seek\n");
  EXPECT_EQ(pipedJunit.out, "");
  EXPECT_EQ(piped("").out, csv.out);
}

// A record that can't be written once the station is under way (a full
// disk) is a warning on the screen and in the summary, and the exit status
// 1; the device is updated all the same.
TEST_F(StationRecord, ARecordThatCantBeWrittenIsAWarning) {
  plug("usb-0:1.1", "KYP1");
  const processResult run = station({"-record", "/dev/full"});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::string warning = "record: write /dev/full: no space left on device";
  EXPECT_NE(run.out.find("\"event\": \"warning\", \"message\": \"" + warning + "\"}\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"done\": 1, \"failed\": 0, \"warnings\": [\"" + warning + "\"]}\n"),
            std::string::npos)
      << run.out;
}

// A line cut short, here by a file size limit as by a crash mid-write, costs
// itself alone: the next run's line stands on a line of its own, and the
// report tells the cut line by its number and reads on.
TEST_F(StationRecord, ATornLineCostsOnlyItself) {
  plug("usb-0:1.1", "KYP1");
  const std::string record = work_ / "record.jsonl";
  const processResult cut = station({"-record", record}, {"/usr/bin/prlimit", "--fsize=300", "--"});
  EXPECT_EQ(cut.status, 1) << cut.err;
  EXPECT_NE(cut.out.find("\"message\": \"record: write " + record + ": only 300 of "),
            std::string::npos)
      << cut.out;
  const processResult next = station({"-record", record});
  EXPECT_EQ(next.status, 0) << next.err;

  const processResult csv = runProcess({builtProgram("kyp-station"), "-report", record});
  EXPECT_EQ(csv.status, 1);
  EXPECT_EQ(csv.err, "kyp-station: " + record + ":1: not JSON: unexpected EOF\n");
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 2) << csv.out;
  EXPECT_NE(csv.out.find(",usb-0:1.1,,KYP1,done,"), std::string::npos) << csv.out;
}

// Each record line is synced to the disk before the next event: one fsync
// of the record's descriptor per line (what a power cut would otherwise
// take), seen by strace.
TEST_F(StationRecord, EachLineIsSynced) {
  if (runProcess({"/usr/bin/strace", "-o", "/dev/null", "/bin/true"}).status != 0) {
    GTEST_SKIP() << "strace can't trace here";
  }
  plug("usb-0:1.1", "KYP1");
  plug("usb-0:1.2", "KYP2", {"-reject", "4"});
  const std::string record = work_ / "record.jsonl";
  const processResult run = station(
      {"-record", record},
      {"/usr/bin/strace", "-f", "-y", "-e", "trace=fsync,fdatasync", "-o", work_ / "trace", "--"});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::string lines = slurp(record);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
  // strace names a descriptor by the file's path with its links resolved.
  const std::string named = "<" + fs::canonical(record).string() + ">) = 0";
  int synced = 0;
  std::istringstream trace(slurp(work_ / "trace"));
  for (std::string line; std::getline(trace, line);) {
    synced += line.find("sync(") != std::string::npos && line.find(named) != std::string::npos;
  }
  EXPECT_EQ(synced, 2) << slurp(work_ / "trace");
}

// A metrics file that is a device node, or a link to one, is refused at
// start, and the node is left as it was: a rename would have put a plain
// file in its place.
TEST_F(StationRecord, AMetricsDeviceNodeIsRefused) {
  if (!makeNullDevice(work_ / "null")) GTEST_SKIP() << "no device node may be made here";
  fs::create_symlink(work_ / "null", work_ / "to-null");
  for (const std::string name : {"null", "to-null"}) {
    SCOPED_TRACE(name);
    const processResult run = station({"-metrics", work_ / name});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "kyp-station: -metrics: " + work_ / name +
                           " is a character device, not a regular file\n");
    EXPECT_TRUE(isNullDevice(work_ / "null"));
    EXPECT_TRUE(fs::is_symlink(work_ / "to-null"));
    EXPECT_FALSE(fs::exists(work_ / (name + ".tmp")));
  }
}

// The files the operator names are read in bounded memory, here 64 MiB of
// address space: a record line of a gigabyte (sparse: it takes no room) is
// told and passed over, a record of many lines reads as CSV and as JUnit, and
// a label of a gigabyte refuses the labels file with its line.
TEST_F(StationRecord, FilesAreReadInBoundedMemory) {
#ifdef KYP_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  const std::vector<std::string> limit = {"/usr/bin/prlimit", "--as=" + std::to_string(64 << 20),
                                          "--"};
  const std::string line =
      R"({"schema": 1, "station": "1.4.0", "host": "bench3", "slot": "usb-0:1.1", "label": "A1", )"
      R"("device": "KYP1", "node": "/dev/ttyACM0", "started": "2025-12-15T16:11:27.123Z", )"
      R"("ended": "2025-12-15T16:12:01.500Z", "result": "failed", "error": "device: flash full", )"
      R"("bundles": [{"kind": "firmware", "file": "kyp-fw-1.bin", "source": "local file", )"
      R"("size": 9000, "sha256": ")" +
      std::string(64, 'b') +
      R"(", "sent": true}]})"
      "\n";
  const std::string huge = work_ / "huge.jsonl";
  writeFile(huge, line + "{");
  ASSERT_EQ(::truncate(huge.c_str(), 1LL << 30), 0);
  {
    std::ofstream more(huge, std::ios::app);
    more << "\n" << line;
  }
  const std::string many = work_ / "many.jsonl";
  {
    std::ofstream out(many);
    for (int i = 0; i < 50000; ++i) out << line;
  }
  struct {
    const char* name;
    std::string path;
    bool junit;
    int status;
    std::string err;
    size_t lines;  // of standard output
  } cases[] = {
      {"a line of a gigabyte", huge, false, 1,
       "kyp-station: " + huge + ":2: line longer than 65536 bytes\n", 3},
      {"many lines as CSV", many, false, 0, "", 50001},
      // Each testcase of a failure takes three lines, between the two of the
      // head and the one of the tail.
      {"many lines as JUnit", many, true, 0, "", 3 + 3 * 50000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = limit;
    args.insert(args.end(), {builtProgram("kyp-station"), "-report", c.path});
    if (c.junit) args.push_back("-junit");
    const processResult r = runProcess(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')), c.lines);
    EXPECT_NE(r.out.find(c.junit ? R"(tests="50000" failures="50000")" : ",A1,KYP1,failed,"),
              std::string::npos)
        << r.out.substr(0, 500);
  }

  const std::string labels = work_ / "labels";
  writeFile(labels, "A1 usb-0:1.1\nA");
  ASSERT_EQ(::truncate(labels.c_str(), 1LL << 30), 0);
  std::vector<std::string> args = limit;
  args.insert(args.end(), {builtProgram("kyp-station"), "-dev", work_ / "dev", "-dir",
                           work_ / "bundles", "-labels", labels});
  const processResult r = runProcess(args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kyp-station: -labels: " + labels + ":2: label longer than 256 bytes\n");
}

}  // namespace
}  // namespace kyp::testing
