#pragma once

#include "base/error.h"
#include "http/byte_source.h"
#include "releases/releases.h"

namespace kyp {

// Reads the first JSON value of source into index and stops right after it:
// whatever follows is never pulled. index is expected empty. Of each list it
// keeps only the release that newest would pick from the whole list, so that
// memory holds that release and the one being read, however long the index,
// its lists, its nesting or the texts that fill nothing. Keys match their
// fields exactly or, failing that, ignoring case; unknown keys are skipped
// with their values; null leaves a text or number field alone, empties a list
// and gives an empty release as a list element; the later of two values
// counts. Errors: "EOF" for a source with nothing but white space, "unexpected
// EOF" where it ends inside the value, "invalid character 'x' <where>" for a
// syntax error or a container opened deeper than kJsonMaxDepth ("... exceeded
// max depth"), "cannot read <type> into <field> (<type>)" for a value of the
// wrong type, "<key> is longer than 65536 bytes" where a kept text (version,
// date, file) would exceed kKeptTextLimit, which ends the reading at once, and
// the source's own read error.
error readReleases(byteSource& source, releases& index);

}  // namespace kyp
