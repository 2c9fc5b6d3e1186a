#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "service_record.h"

namespace kyp {

// One line of a service record read back, its line end left off. Keys it
// does not know are passed over, so that a later station's lines still
// read; a line that is no JSON object, has "schema" other than 1, lacks
// "slot", "started", "ended" or "result", or holds a known key with a value
// of the wrong type is refused with one line saying why.
result<serviceEntry> readRecordLine(std::string_view line);

// The report as CSV (RFC 4180: a field with a comma or a double quote is
// quoted, quotes doubled; lines end "\r\n"). The header row names
// started,ended,slot,label,device,result,error,database,firmware,node,host,
// database_sha256,firmware_sha256; database and firmware are the files the
// device accepted, empty where it accepted none of that kind. Every field is
// escaped for a terminal as the plain lines are (so one row is one line),
// and one beginning with =, +, - or @ gets a "'" before it, so that a
// spreadsheet takes it for text and never for a formula.
std::string csvHeader();
std::string csvRow(const serviceEntry& entry);

// The report as JUnit XML: one testsuite, one testcase per device update,
// with a failure element holding the error where it failed and a skipped
// element where it was skipped, or stopped before its update began (with
// that as its message). Every text is escaped as for a terminal,
// then for XML, so that no character that XML 1.0 forbids reaches it.
std::string junitReport(const std::vector<serviceEntry>& entries);

// kyp-station -report: reads the record at path and prints the report on
// standard output, in the memory of one line whatever the record holds. A
// line that can't be read, a line cut short by a crash or one longer than
// 64 KiB among them, is told on standard error, "kyp-station:
// <path>:<line>: <why>", and left out; the rest is printed. JUnit reads the
// file twice (its head counts what follows), so a file that can't be read
// again, such as a pipe, is refused for it. Gives the exit status: 0, 1
// where a line was left out or the reading failed on the way, 2 where the
// file can't be read at all (nothing is printed then).
int printReport(const std::string& path, bool junit);

}  // namespace kyp
