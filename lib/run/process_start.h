#pragma once

namespace kyp {

// What kyp-update and kyp-station do first, before anything can open a file:
// closed standard streams opened on /dev/null, a closed reader of the
// console unable to end the process, a write past a file size limit failing
// with its error, a failed allocation ending the process with one line, and
// the ports and scratch directories given back on SIGINT, SIGTERM and SIGHUP
// by the one thread that takes them (cleanUpOnInterrupt). Call first in main,
// before any other thread is started.
void startProcess();

}  // namespace kyp
