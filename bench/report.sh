#!/bin/sh
# Peak memory of kyp-station on the files an operator names to it: -report
# as CSV and as JUnit on a generated record of REPORT_MB megabytes (256 by
# default), -report on one 300 MB line, -labels with one 200 MB label.
# Usage: bench/report.sh <directory of the built programs>
set -eu
bin=${1:?usage: report.sh <directory of the built programs>}
exec "$bin/report_bench" "$bin"
